// disk_device.h --- what a disk says about itself: geometry and identity. Reading its sectors goes through
// disk/sector_source.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sm {

// The one sector size of the program: every disk is read in 512-byte sectors.
inline constexpr uint32_t kSectorSize = 512;

// The size in bytes of an open device (BLKGETSIZE64) or file; 0 when it cannot be told.
uint64_t SizeOfDescriptor(int fd);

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
