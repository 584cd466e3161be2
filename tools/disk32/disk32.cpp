// disk32.cpp --- ReadDisk32: sector reads of BIOS drive 0x80 + N, served from disk N of the disk list.
#include <cstdint>

#include "disk/read_disk32.h"
#include "platform/disk_device.h"

extern "C" __attribute__((visibility("default"))) int ReadDisk32(uint32_t drive, uint32_t, uint32_t, uint32_t,
                                                                 uint32_t sectorCount, void* buffer,
                                                                 uint32_t firstSector, uint32_t) {
  if (drive < 0x80 || !buffer) return 0;
  const size_t disk = drive - 0x80;
  return sm::ReadDiskRun(disk, firstSector, sectorCount, static_cast<uint8_t*>(buffer)) == sm::DiskReadStatus::Ok ? 1
                                                                                                                   : 0;
}


// The export must keep the type the reading route calls it through.
[[maybe_unused]] static const ReadDisk32Function kTypeCheck = &ReadDisk32;
