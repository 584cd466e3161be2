// partition_table_walk.h --- listing the Linux partitions that the PC partition tables describe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "partition/disk_context.h"
#include "partition/partition_list.h"

namespace sm {

inline constexpr uint8_t kLinuxPartitionType = 0x83;

// One 16-byte entry of a partition table sector: the fields the walk uses.
struct PartitionTableEntry {
  /* 4*/ uint8_t type = 0;
  /* 8*/ uint32_t startSector = 0;  // relative to the table's own base
  /*12*/ uint32_t sectorCount = 0;
};

// Entry `index` (0 to 3) of a 512-byte table sector; entries sit at byte offsets 446, 462, 478 and 494.
PartitionTableEntry DecodePartitionTableEntry(const uint8_t* sector, int index);

bool IsExtendedPartitionType(uint8_t type);

// An extended-partition chain longer than this is taken as damaged and ends, even without a repeated record.
inline constexpr uint32_t kMaxExtendedRecords = 4096;

// Fills the context's partition list from the disk's tables: the Linux primaries in table order, then the Linux
// logicals in chain order. Returns how many were found; finding none is for the caller to say.
uint32_t WalkPartitionTables(DiskContext& disk, PartitionTreeSink* tree);

}  // namespace sm
