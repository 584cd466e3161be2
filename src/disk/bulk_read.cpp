// bulk_read.cpp --- one positioned read, no question asked.
#include "disk/bulk_read.h"

#include "disk/sector_reader.h"
#include "platform/disk_device.h"

namespace sm {

bool ReadSectorsQuietly(size_t diskNumber, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer) {
  if (PlatformFamily() != 'N' || diskNumber >= kDevicePathCount || buffer == nullptr) return false;
  return ReadDiskRun(diskNumber, firstSector, sectorCount, buffer) == DiskReadStatus::Ok;
}

}  // namespace sm
