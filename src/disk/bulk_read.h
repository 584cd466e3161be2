// bulk_read.h --- large reads that ask nothing: the fast path in front of ReadSectors.
//
// A scan that reads a disk in small runs reads a large stretch at once instead and, when that fails, reads the
// same stretch again in its small runs through ReadSectors, so that the bad-sector question and the sector-by-sector
// retry apply to each small run exactly as they would without the large read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm {

// Reads `sectorCount` sectors of disk `diskNumber` from `firstSector` with one request and no bad-sector policy.
// True only when every sector was read; on false the buffer may hold anything. Always false on the 95/98/Me
// reading route (its reads go through disk32.dll and ReadSectors only).
bool ReadSectorsQuietly(size_t diskNumber, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer);

}  // namespace sm
