// sector_source.h --- where sectors come from: a device or image file, memory, the 95/98/Me library route, and a
// decorator that makes chosen sectors fail.
//
// A source answers one request at a time with what it could read; it never asks the user anything. The bad-sector
// policy lives one level up, in SectorReader.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/disk_device.h"
#include "platform/fault_injection.h"
#include "platform/shared_object.h"

namespace sm {

class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // Reads `count` sectors from `first` into `buffer` (count × 512 bytes) with one request. Returns how many
  // leading sectors of the run were read whole: `count` on success, fewer when a sector failed or the source
  // ended; nullopt when the source cannot be opened at all. Bytes past the sectors read may hold anything.
  virtual std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) = 0;
  // Whole sectors of the source, or nullopt when it cannot be opened (or, for the library route, cannot tell).
  virtual std::optional<uint64_t> SectorCount() = 0;
  // A hint that [first, first + count) will be read soon; the source may start fetching it. Reads nothing.
  virtual void WillRead(uint64_t /*first*/, uint64_t /*count*/) {}
  // A hint that the reads from now on go from start to end (true) or anywhere (false, the default): a source may
  // then fetch ahead of the reader on its own.
  virtual void ReadsInOrder(bool /*inOrder*/) {}
  // Copies `bytes` bytes from the start of sector `first` into `fd` at `offset` without passing them through this
  // process, when the source can (an image file). False when it cannot or any part failed: the caller then reads
  // and writes the range itself, which also tells a read error from a write error.
  virtual bool CopyToFile(uint64_t /*first*/, uint64_t /*bytes*/, int /*fd*/, uint64_t /*offset*/) { return false; }
};

// A device or image file, opened read-only on first use. One descriptor is kept; it is opened once more when a
// read fails with EBADF, EIO or ENODEV (a device that went away and came back).
class FileSectorSource : public SectorSource {
 public:
  explicit FileSectorSource(std::string path);
  ~FileSectorSource() override;
  std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) override;
  std::optional<uint64_t> SectorCount() override;
  void WillRead(uint64_t first, uint64_t count) override;
  void ReadsInOrder(bool inOrder) override;
  bool CopyToFile(uint64_t first, uint64_t bytes, int fd, uint64_t offset) override;
  const std::string& path() const { return path_; }

 private:
  struct Descriptor;
  std::shared_ptr<Descriptor> Open(bool again);

  const std::string path_;
  std::atomic<bool> copyUnsupported_{false};  // the kernel refused to copy from this source (a device)
  std::mutex mutex_;
  std::shared_ptr<Descriptor> descriptor_;
};

// Sectors held in memory: tests and fuzzing. A trailing part sector is not readable.
class MemorySectorSource : public SectorSource {
 public:
  explicit MemorySectorSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) override;
  std::optional<uint64_t> SectorCount() override { return bytes_.size() / kSectorSize; }
  // Requests answered so far (a test counts reads instead of timing them).
  uint64_t requests() const { return requests_.load(); }

 private:
  std::vector<uint8_t> bytes_;
  std::atomic<uint64_t> requests_{0};
};

// The 95/98/Me route: BIOS drive 0x80 + N through ReadDisk32 of disk32.dll. The route passes only the low 32 bits
// of a sector number, as the library's interface has no room for more. The size comes from the device file
// when it can be opened.
class Disk32SectorSource : public SectorSource {
 public:
  // `library` is the loaded disk32.dll; `read` its ReadDisk32 export.
  Disk32SectorSource(size_t diskNumber, std::string devicePath, std::shared_ptr<SharedObject> library,
                     void* readExport);
  std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) override;
  std::optional<uint64_t> SectorCount() override { return sizeSource_.SectorCount(); }

 private:
  const uint32_t drive_;
  FileSectorSource sizeSource_;
  std::shared_ptr<SharedObject> library_;
  void* read_;
};

// Makes every sector in `faults` fail as a failing pread would: a run is read up to its first faulty sector.
class FaultInjectingSource : public SectorSource {
 public:
  FaultInjectingSource(std::unique_ptr<SectorSource> inner, std::vector<FaultRange> faults);
  std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) override;
  std::optional<uint64_t> SectorCount() override { return inner_->SectorCount(); }
  void WillRead(uint64_t first, uint64_t count) override { inner_->WillRead(first, count); }
  void ReadsInOrder(bool inOrder) override { inner_->ReadsInOrder(inOrder); }
  // Only a range without a faulty sector is copied by the inner source.
  bool CopyToFile(uint64_t first, uint64_t bytes, int fd, uint64_t offset) override;
  SectorSource& inner() { return *inner_; }
  // Replaces the set (demonstrations and tests that plant faults in a disk already open).
  void SetFaults(std::vector<FaultRange> faults);

 private:
  // The first faulty sector in [first, last], or UINT64_MAX.
  uint64_t FirstFault(uint64_t first, uint64_t last);

  std::unique_ptr<SectorSource> inner_;
  std::mutex mutex_;
  std::vector<FaultRange> faults_;  // of this disk only, sorted by first sector; `disk` is ignored
};

}  // namespace sm
