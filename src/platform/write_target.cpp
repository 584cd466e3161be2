// write_target.cpp --- refusing to write onto a disk being read, into a device, or onto the disk under recovery.
#include "platform/write_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace sm {
namespace {

bool SameObject(const struct stat& a, const struct stat& b) {
  // Device nodes are compared by the device they name, so two nodes for one device match; other
  // files are compared by file system and inode, so hard links match.
  if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) return a.st_rdev == b.st_rdev;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

WriteTargetRefusal Judge(const struct stat& target, const std::vector<std::string>& diskPaths) {
  for (const std::string& disk : diskPaths) {
    struct stat st {};
    // stat follows links, and empty or unreadable disk paths are skipped.
    if (!disk.empty() && ::stat(disk.c_str(), &st) == 0 && SameObject(st, target)) return WriteTargetRefusal::IsADisk;
  }
  // The disk check comes first, so a disk that is an image file gives IsADisk rather than passing
  // as a regular file.
  if (!S_ISREG(target.st_mode)) return WriteTargetRefusal::NotARegularFile;
  return WriteTargetRefusal::None;
}

}  // namespace

WriteTargetRefusal CheckWriteTarget(const std::string& path, const std::vector<std::string>& diskPaths) {
  struct stat st {};
  // Any stat failure, not only a missing file, gives None.
  if (::stat(path.c_str(), &st) != 0) return WriteTargetRefusal::None;  // a new file
  return Judge(st, diskPaths);
}

WriteTargetRefusal CheckOpenWriteTarget(int fd, const std::vector<std::string>& diskPaths) {
  struct stat st {};
  // An open file that cannot be examined is refused.
  if (::fstat(fd, &st) != 0) return WriteTargetRefusal::NotARegularFile;
  return Judge(st, diskPaths);
}

const char* WriteTargetRefusalText(WriteTargetRefusal refusal) {
  switch (refusal) {
    case WriteTargetRefusal::IsADisk:
      return "This is one of the disks being read; it is never written to";
    case WriteTargetRefusal::NotARegularFile:
      return "This is not a regular file; choose a file name";
    default:
      return "";
  }
}

dev_t WholeDiskOf(dev_t device, const std::string& sysRoot) {
  // For device 8:1 with sysRoot "/sys" this is "/sys/dev/block/8:1".
  const std::string link =
      sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  // A partition's sysfs folder holds a "partition" file and lies inside its disk's folder.
  if (::access((link + "/partition").c_str(), F_OK) != 0) return device;
  char resolved[PATH_MAX];
  if (::realpath(link.c_str(), resolved) == nullptr) return device;
  std::string parent(resolved);
  // Dropping the last component of the partition's resolved folder gives its disk's folder; for
  // .../sda/sda1 this is .../sda, whose dev file holds "8:0".
  parent.erase(parent.find_last_of('/'));
  const int fd = ::open((parent + "/dev").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return device;
  // The buffer starts zeroed and one byte is kept free, so sscanf always reads a terminated
  // string.
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  unsigned maj = 0, min = 0;
  if (n <= 0 || std::sscanf(text, "%u:%u", &maj, &min) != 2) return device;
  return makedev(maj, min);
}

std::optional<std::string> DiskHoldingFolder(const std::string& folder, const std::vector<std::string>& diskPaths,
                                             const std::string& sysRoot) {
  // A destination not made yet will live on the file system of its nearest existing folder.
  struct stat where {};
  std::string existing = folder.empty() ? "." : folder;
  // Walks up to the nearest existing folder: "/a/b/c" becomes "/a/b", then "/a", then "/"; a
  // relative "x/y" becomes "x", then ".".
  while (::stat(existing.c_str(), &where) != 0) {
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos) {
      existing = ".";
    } else {
      existing.erase(slash == 0 ? 1 : slash);
    }
    if (existing == "." || existing == "/") {
      if (::stat(existing.c_str(), &where) != 0) return std::nullopt;
      break;
    }
  }
  const dev_t folderDisk = WholeDiskOf(where.st_dev, sysRoot);
  for (const std::string& disk : diskPaths) {
    struct stat st {};
    // Only block devices count, so disks that are image files never match.
    if (disk.empty() || ::stat(disk.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    // Matches when the folder's file system lies on the whole disk itself, or when both lie on the
    // same whole disk.
    if (st.st_rdev == where.st_dev || WholeDiskOf(st.st_rdev, sysRoot) == folderDisk) return disk;
  }
  return std::nullopt;
}

}  // namespace sm
