// sector_source.cpp --- the file, memory, library and fault-injecting sources.
#include "disk/sector_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk/read_disk32.h"

namespace sm {

struct FileSectorSource::Descriptor {
  int fd = -1;
  uint64_t sizeBytes = 0;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Reads as much of [offset, offset + length) as the descriptor gives; the bytes read.
size_t PreadSome(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

FileSectorSource::FileSectorSource(std::string path) : path_(std::move(path)) {}
FileSectorSource::~FileSectorSource() = default;

std::shared_ptr<FileSectorSource::Descriptor> FileSectorSource::Open(bool again) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (descriptor_ && !again) return descriptor_;
  descriptor_.reset();
  if (path_.empty()) return nullptr;
  // Read-only, always: this program never writes to a disk it reads.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto opened = std::make_shared<Descriptor>();
  opened->fd = fd;
  opened->sizeBytes = SizeOfDescriptor(fd);
  descriptor_ = opened;
  return opened;
}

std::optional<uint32_t> FileSectorSource::Read(uint64_t first, uint32_t count, uint8_t* buffer) {
  auto descriptor = Open(false);
  if (!descriptor) return std::nullopt;
  if (count == 0) return 0;
  const size_t length = size_t{count} * kSectorSize;
  const uint64_t offset = first * kSectorSize;
  size_t done = PreadSome(descriptor->fd, buffer, length, offset);
  if (done < length && (errno == EBADF || errno == EIO || errno == ENODEV)) {
    // A descriptor can go stale (a device that was detached and came back); one fresh open is worth a try.
    if (auto fresh = Open(true)) done = std::max(done, PreadSome(fresh->fd, buffer, length, offset));
  }
  return static_cast<uint32_t>(done / kSectorSize);
}

void FileSectorSource::WillRead(uint64_t first, uint64_t count) {
  auto descriptor = Open(false);
  if (!descriptor || count == 0 || first > UINT64_MAX / kSectorSize / 2 || count > UINT64_MAX / kSectorSize / 2) return;
  // The kernel starts reading the range into the page cache and returns at once.
  ::posix_fadvise(descriptor->fd, static_cast<off_t>(first * kSectorSize), static_cast<off_t>(count * kSectorSize),
                  POSIX_FADV_WILLNEED);
}

void FileSectorSource::ReadsInOrder(bool inOrder) {
  auto descriptor = Open(false);
  if (!descriptor) return;
  // Told that the reads go in order, the kernel reads further ahead of them on its own, overlapping the disk's
  // work with the reader's without a thread of ours (which costs more than it saves when the data is cached).
  ::posix_fadvise(descriptor->fd, 0, 0, inOrder ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_NORMAL);
}

bool FileSectorSource::CopyToFile(uint64_t first, uint64_t bytes, int fd, uint64_t offset) {
  if (bytes == 0 || copyUnsupported_.load(std::memory_order_relaxed)) return false;
  if (first > UINT64_MAX / kSectorSize / 2 || bytes > UINT64_MAX / 2 || offset > UINT64_MAX / 2) return false;
  auto descriptor = Open(false);
  if (!descriptor) return false;
  auto in = static_cast<loff_t>(first * kSectorSize);
  auto out = static_cast<loff_t>(offset);
  while (bytes > 0) {
    const ssize_t n =
        ::copy_file_range(descriptor->fd, &in, fd, &out, static_cast<size_t>(std::min<uint64_t>(bytes, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS))
      copyUnsupported_.store(true, std::memory_order_relaxed);  // a device, or file systems that cannot
    if (n <= 0) return false;                                   // an error, or the source ended
    bytes -= static_cast<uint64_t>(n);
  }
  return true;
}

std::optional<uint64_t> FileSectorSource::SectorCount() {
  auto descriptor = Open(false);
  if (!descriptor) return std::nullopt;
  return descriptor->sizeBytes / kSectorSize;
}

std::optional<uint32_t> MemorySectorSource::Read(uint64_t first, uint32_t count, uint8_t* buffer) {
  ++requests_;
  const uint64_t total = bytes_.size() / kSectorSize;
  if (first >= total) return 0;
  const uint32_t inside = static_cast<uint32_t>(std::min<uint64_t>(count, total - first));
  std::memcpy(buffer, bytes_.data() + first * kSectorSize, size_t{inside} * kSectorSize);
  return inside;
}

Disk32SectorSource::Disk32SectorSource(size_t diskNumber, std::string devicePath, std::shared_ptr<SharedObject> library,
                                       void* readExport)
    : drive_(0x80 + static_cast<uint32_t>(diskNumber)),
      sizeSource_(std::move(devicePath)),
      library_(std::move(library)),
      read_(readExport) {}

std::optional<uint32_t> Disk32SectorSource::Read(uint64_t first, uint32_t count, uint8_t* buffer) {
  if (!read_) return std::nullopt;
  auto read = reinterpret_cast<ReadDisk32Function>(read_);
  // This route addresses only the first 2^32 sectors: the high half of the sector number is not passed on.
  const uint32_t start = static_cast<uint32_t>(first);
  if (read(drive_, 0, 0, 1, count, buffer, start, 1) != 0) return count;
  // The library tells nothing about how far a failed request got.
  return 0;
}

FaultInjectingSource::FaultInjectingSource(std::unique_ptr<SectorSource> inner, std::vector<FaultRange> faults)
    : inner_(std::move(inner)) {
  SetFaults(std::move(faults));
}

void FaultInjectingSource::SetFaults(std::vector<FaultRange> faults) {
  std::sort(faults.begin(), faults.end(), [](const FaultRange& a, const FaultRange& b) { return a.first < b.first; });
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = std::move(faults);
}

uint64_t FaultInjectingSource::FirstFault(uint64_t first, uint64_t last) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const FaultRange& r : faults_) {
    if (r.first > last) break;
    if (r.last >= first) return std::max(r.first, first);
  }
  return UINT64_MAX;
}

std::optional<uint32_t> FaultInjectingSource::Read(uint64_t first, uint32_t count, uint8_t* buffer) {
  auto read = inner_->Read(first, count, buffer);
  if (!read || count == 0) return read;
  // The first faulty sector in the run ends what the request delivers.
  const uint64_t firstFault = FirstFault(first, first + count - 1);
  if (firstFault == UINT64_MAX) return read;
  return std::min<uint32_t>(*read, static_cast<uint32_t>(firstFault - first));
}

bool FaultInjectingSource::CopyToFile(uint64_t first, uint64_t bytes, int fd, uint64_t offset) {
  if (bytes == 0 || FirstFault(first, first + (bytes - 1) / kSectorSize) != UINT64_MAX) return false;
  return inner_->CopyToFile(first, bytes, fd, offset);
}

}  // namespace sm
