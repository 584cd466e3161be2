// disk_device.cpp --- the descriptor cache, positioned reads and the geometry query.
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

#include "platform/disk_list.h"
#include "platform/fault_injection.h"

namespace sm {
namespace {

struct OpenDisk {
  std::string path;
  int fd = -1;
  uint64_t sizeBytes = 0;
  ~OpenDisk() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex cacheMutex;
std::map<size_t, std::shared_ptr<OpenDisk>> openDisks;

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

std::shared_ptr<OpenDisk> OpenReadOnly(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto disk = std::make_shared<OpenDisk>();
  disk->path = path;
  disk->fd = fd;
  disk->sizeBytes = SizeOfDescriptor(fd);
  return disk;
}

// The cached descriptor of disk `disk`, opened on first use and reopened when the disk list now names another
// path or an earlier open failed.
std::shared_ptr<OpenDisk> DiskHandle(size_t disk, bool forceReopen = false) {
  std::string path = DiskPath(disk);
  if (path.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(cacheMutex);
  auto it = openDisks.find(disk);
  if (it != openDisks.end() && it->second->path == path && !forceReopen) return it->second;
  auto opened = OpenReadOnly(path);
  if (opened)
    openDisks[disk] = opened;
  else
    openDisks.erase(disk);
  return opened;
}

bool PreadAll(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

}  // namespace

DiskReadStatus ReadDiskRun(size_t disk, uint64_t firstSector, uint32_t count, uint8_t* buffer) {
  auto handle = DiskHandle(disk);
  if (!handle) return DiskReadStatus::CannotOpen;
  if (count == 0) return DiskReadStatus::Ok;
  if (RunHasInjectedFault(disk, firstSector, count)) return DiskReadStatus::Failed;
  const size_t length = static_cast<size_t>(count) * kSectorSize;
  const uint64_t offset = firstSector * kSectorSize;
  if (PreadAll(handle->fd, buffer, length, offset)) return DiskReadStatus::Ok;
  if (errno == EBADF || errno == EIO || errno == ENODEV) {
    // A descriptor can go stale (a device that was detached and came back); one fresh open is worth a try.
    handle = DiskHandle(disk, /*forceReopen=*/true);
    if (handle && PreadAll(handle->fd, buffer, length, offset)) return DiskReadStatus::Ok;
  }
  return DiskReadStatus::Failed;
}

std::optional<uint64_t> DiskSectorCount(size_t disk) {
  auto handle = DiskHandle(disk);
  if (!handle) return std::nullopt;
  return handle->sizeBytes / kSectorSize;
}

void CloseAllDisks() {
  std::lock_guard<std::mutex> lock(cacheMutex);
  openDisks.clear();
}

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
    identity.mediaType =
        Trimmed(ReadSmallFile(sys + "/removable")) == "1" ? "Removable Media" : "Fixed hard disk media";
    return identity;
  }
  return {"Disk image " + std::filesystem::path(path).filename().string(), "Disk image file"};
}

}  // namespace sm
