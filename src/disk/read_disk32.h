// read_disk32.h --- the export of the disk32.dll library that the 95/98/Me reading route calls.
#pragma once

#include <cstdint>

extern "C" {
// Reads `sectorCount` sectors of BIOS drive `drive` (0x80 + N for disk N) from sector `firstSector` into
// `buffer`. The arguments `zero1`, `zero2`, `one1` and `one2` are always 0, 0, 1 and 1. Nonzero on success.
typedef int (*ReadDisk32Function)(uint32_t drive, uint32_t zero1, uint32_t zero2, uint32_t one1, uint32_t sectorCount,
                                  void* buffer, uint32_t firstSector, uint32_t one2);
}

namespace sm {
inline constexpr const char* kDisk32Library = "disk32.dll";
inline constexpr const char* kReadDisk32Export = "ReadDisk32";
}  // namespace sm
