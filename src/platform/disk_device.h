// disk_device.h --- read-only access to the disks of the disk list: positioned reads, size, geometry, identity.
//
// Disks are addressed by their number in the disk list. Every disk is opened O_RDONLY and nothing else; one
// descriptor per disk stays open for the life of the process, since opening costs more than a read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sm {

inline constexpr uint32_t kSectorSize = 512;

enum class DiskReadStatus {
  Ok,          // every byte of the run was read
  Failed,      // the platform reported an error or a short read (or the run holds an injected fault)
  CannotOpen,  // the disk has no entry in the disk list or cannot be opened for reading
};

// Reads `count` sectors of disk `disk` from `firstSector` into `buffer` with one positioned read. A failed read
// may leave any part of the buffer changed. Reads reaching past the end of the disk fail like any short read;
// callers that must tell the two apart ask DiskSectorCount first.
DiskReadStatus ReadDiskRun(size_t disk, uint64_t firstSector, uint32_t count, uint8_t* buffer);

// Number of whole 512-byte sectors of disk `disk`, or nullopt when it cannot be opened.
std::optional<uint64_t> DiskSectorCount(size_t disk);

// Drops every cached descriptor (tests that replace the disk list between runs call this).
void CloseAllDisks();

struct DiskGeometry {
  uint64_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = kSectorSize;
  uint64_t sizeBytes = 0;  // the disk's true size
};

// Block devices: HDIO_GETGEO heads and sectors and BLKGETSIZE64; where the ioctl fails, and for image files,
// 255 heads and 63 sectors per track. Cylinders = size / (heads × sectors × 512). nullopt when the path cannot
// be opened.
std::optional<DiskGeometry> QueryDiskGeometry(const std::string& path);

struct DiskIdentity {
  std::string model;
  std::string mediaType;
};

// Model and media type: /sys/block/X/device/model and .../removable for block devices, "Disk image <name>" and
// "Disk image file" for image files.
DiskIdentity QueryDiskIdentity(const std::string& path);

}  // namespace sm
