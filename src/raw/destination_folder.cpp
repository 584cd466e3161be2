// destination_folder.cpp --- the probe file and the one folder level a scan may create.
#include "raw/destination_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"

namespace sm::raw {
namespace {

// Creates and removes a probe file. A unique name is used so that a file of the user's that happens to carry
// the probe's name is never overwritten or deleted.
bool CanCreateFileIn(const std::string& folder) {
  std::string probe = JoinPath(folder, "tempFileXXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

bool PrepareDestinationFolder(const std::string& folder) {
  if (folder.empty()) return false;
  if (CanCreateFileIn(folder)) return true;
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  // A folder that exists but takes no files would make the whole scan write nothing without a word.
  return std::filesystem::is_directory(folder, ec) && CanCreateFileIn(folder);
}

}  // namespace sm::raw
