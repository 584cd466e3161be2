// disk32.cpp --- ReadDisk32: sector reads of BIOS drive 0x80 + N, served from disk N of the disk list.
#include <cstdint>
#include <memory>

#include "disk/read_disk32.h"
#include "disk/sector_source.h"
#include "platform/disk_list.h"
#include "platform/fault_injection.h"

extern "C" __attribute__((visibility("default"))) int ReadDisk32(uint32_t drive, uint32_t, uint32_t, uint32_t,
                                                                 uint32_t sectorCount, void* buffer,
                                                                 uint32_t firstSector, uint32_t) {
  if (drive < 0x80 || !buffer) return 0;
  const size_t disk = drive - 0x80;
  // The library is a program of its own: the injected faults reach it through the environment, and it keeps no
  // descriptor between calls.
  std::vector<sm::FaultRange> faults;
  for (const sm::FaultRange& r : sm::FaultsFromEnvironment())
    if (r.disk == disk) faults.push_back(r);
  sm::FaultInjectingSource source(std::make_unique<sm::FileSectorSource>(sm::DiskPath(disk)), std::move(faults));
  return source.Read(firstSector, sectorCount, static_cast<uint8_t*>(buffer)).value_or(0) == sectorCount ? 1 : 0;
}

// The export must keep the type the reading route calls it through.
[[maybe_unused]] static const ReadDisk32Function kTypeCheck = &ReadDisk32;
