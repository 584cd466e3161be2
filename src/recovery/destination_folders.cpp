// destination_folders.cpp --- folders below the destination made and opened relative to their parents, and
// names kept unique within each folder.
#include "recovery/destination_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/invoking_user.h"

namespace sm::recovery {

DestinationFolders::~DestinationFolders() {
  CloseFrom(0);
  if (rootFd_ >= 0) ::close(rootFd_);
}

void DestinationFolders::CloseFrom(size_t level) {
  for (size_t i = level; i < chain_.size(); ++i) ::close(chain_[i].fd);
  chain_.resize(std::min(level, chain_.size()));
}

bool DestinationFolders::OpenRoot(const std::string& path) {
  CloseFrom(0);
  if (rootFd_ >= 0) ::close(rootFd_);
  failed_.clear();
  made_.clear();
  claimed_.clear();
  rootPath_ = path;
  rootFd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return rootFd_ >= 0;
}

DestinationFolders::Opened DestinationFolders::Open(const std::vector<std::string>& components) {
  Opened result;
  if (rootFd_ < 0) {
    result.error = ENOENT;
    result.failedPath = rootPath_;
    return result;
  }
  size_t keep = 0;
  while (keep < chain_.size() && keep < components.size() && chain_[keep].name == components[keep]) ++keep;
  CloseFrom(keep);
  std::string path = rootPath_;
  for (size_t i = 0; i < keep; ++i) path += components[i] + "/";
  for (size_t i = keep; i < components.size(); ++i) {
    const std::string& name = components[i];
    path += name;
    if (failed_.count(path) != 0) {
      result.error = ENOTDIR;
      result.failedPath = path;
      return result;
    }
    const int parent = i == 0 ? rootFd_ : chain_[i - 1].fd;
    int error = 0;
    bool made = false;
    if (i >= kMaxFolderDepth) {
      error = ENAMETOOLONG;
    } else if (::mkdirat(parent, name.c_str(), 0777) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      error = errno;
    }
    int fd = -1;
    if (error == 0) {
      fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // A link (ELOOP, or ENOTDIR for a link with O_DIRECTORY) or a file stands where the folder belongs.
      if (fd < 0) error = errno;
    }
    if (fd < 0) {
      failed_.insert(path);
      result.error = error;
      result.failedPath = path;
      result.newFailure = true;
      return result;
    }
    // Run with administrator rights for a user, the folders made in that user's home are the user's.
    if (made) {
      GiveToInvokingUser(path, fd);
      made_.insert(path);
    }
    chain_.push_back({name, fd});
    path += "/";
  }
  result.fd = components.empty() ? rootFd_ : chain_.back().fd;
  // The destination itself is the user's and may hold anything.
  result.madeByThisRun = !components.empty() && made_.count(path.substr(0, path.size() - 1)) != 0;
  return result;
}

std::string NumberedName(const std::string& name, unsigned n) {
  const std::string suffix = "~" + std::to_string(n);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string DestinationFolders::ClaimName(const std::string& folderPath, const std::string& wanted) {
  std::unordered_set<std::string>& names = claimed_[folderPath];
  std::string name = wanted;
  for (unsigned n = 2; names.count(name) != 0; ++n) name = NumberedName(wanted, n);
  names.insert(name);
  return name;
}

}  // namespace sm::recovery
