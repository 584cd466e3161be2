// disk_device.cpp --- the geometry and identity queries.
#include "platform/disk_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace sm {

// Block devices report no size through fstat, so their size comes from BLKGETSIZE64; a failed
// fstat or ioctl gives 0, which callers cannot tell apart from an empty file.
uint64_t SizeOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  if (S_ISBLK(st.st_mode)) {
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

namespace {

// Trailing newline, carriage return, space and tab are stripped, since sysfs values end in a
// newline; at the front, only spaces and tabs are removed.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  // Reading up to a NUL takes the whole of a small text file in one go; a missing or unreadable
  // file leaves the text empty.
  std::getline(in, text, '\0');
  return text;
}

}  // namespace

std::optional<DiskGeometry> QueryDiskGeometry(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DiskGeometry geometry;
  geometry.sizeBytes = SizeOfDescriptor(fd);
  geometry.heads = 255;
  geometry.sectorsPerTrack = 63;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    struct hd_geometry geo {};
    if (::ioctl(fd, HDIO_GETGEO, &geo) == 0 && geo.heads != 0 && geo.sectors != 0) {
      geometry.heads = geo.heads;
      geometry.sectorsPerTrack = geo.sectors;
    }
  }
  ::close(fd);
  // With the default 255 heads and 63 sectors, one cylinder is 255 × 63 × 512 = 8225280 bytes, so
  // a 1073741824-byte disk gives 130 cylinders and the remainder is dropped; the divisor is never
  // 0 because only nonzero ioctl values replace the defaults.
  geometry.cylinders =
      geometry.sizeBytes / (static_cast<uint64_t>(geometry.heads) * geometry.sectorsPerTrack * kSectorSize);
  return geometry;
}

DiskIdentity QueryDiskIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    std::string name = std::filesystem::path(path).filename().string();
    // Follow a symbolic link such as /dev/disk/by-id/... to the kernel's own name.
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec) name = canonical.filename().string();
    const std::string sys = "/sys/block/" + name;
    DiskIdentity identity;
    identity.model = Trimmed(ReadSmallFile(sys + "/device/model"));
    // Any value other than "1", including an absent file, counts as fixed media.
    identity.mediaType =
        Trimmed(ReadSmallFile(sys + "/removable")) == "1" ? "Removable Media" : "Fixed hard disk media";
    return identity;
  }
  // Anything that is not a block device, including a path that cannot be stat'ed, is described as
  // an image file.
  return {"Disk image " + std::filesystem::path(path).filename().string(), "Disk image file"};
}

}  // namespace sm
