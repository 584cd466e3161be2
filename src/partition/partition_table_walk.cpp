// partition_table_walk.cpp --- the master boot record and the extended boot record chain.
#include "partition/partition_table_walk.h"

#include <array>
#include <span>
#include <unordered_set>

#include "platform/byte_order.h"

namespace sm {
namespace {

constexpr size_t kFirstEntryOffset = 446;
constexpr size_t kEntrySize = 16;

}  // namespace

PartitionTableEntry DecodePartitionTableEntry(const uint8_t* sector, int index) {
  std::span<const uint8_t> entry(sector + kFirstEntryOffset + kEntrySize * static_cast<size_t>(index), kEntrySize);
  PartitionTableEntry decoded;
  decoded.type = loadU8(entry, 4);
  decoded.startSector = loadLe32(entry, 8);
  decoded.sectorCount = loadLe32(entry, 12);
  return decoded;
}

bool IsExtendedPartitionType(uint8_t type) { return type == 0x05 || type == 0x0F; }

uint32_t WalkPartitionTables(DiskContext& disk, PartitionTreeSink* tree) {
  PartitionList& list = disk.partitions();
  list.partitionCount = 0;
  std::array<uint8_t, kSectorSize> sector{};
  disk.reader().Read(0, 1, sector.data());

  bool haveExtended = false;
  uint32_t extendedBase = 0;
  for (int i = 0; i < 4; ++i) {
    PartitionTableEntry entry = DecodePartitionTableEntry(sector.data(), i);
    if (entry.type == kLinuxPartitionType) {
      RecordPartition(list, entry.startSector, entry.sectorCount, tree);
    } else if (IsExtendedPartitionType(entry.type)) {
      // A later extended entry replaces an earlier one: only the last one in table order is followed.
      extendedBase = entry.startSector;
      haveExtended = true;
    }
  }

  if (haveExtended) {
    // The chain is walked until a record names no further link. A record met a second time is a loop in a
    // damaged chain and ends the walk, as does a full list or an implausibly long chain.
    std::unordered_set<uint32_t> visited;
    uint32_t offset = 0;
    bool linked = true;
    while (linked && !list.full() && visited.size() < kMaxExtendedRecords) {
      const uint32_t recordSector = extendedBase + offset;  // 32-bit sector arithmetic, as the tables hold it
      if (!visited.insert(recordSector).second) break;
      disk.reader().Read(recordSector, 1, sector.data());
      linked = false;
      for (int i = 0; i < 2; ++i) {
        PartitionTableEntry entry = DecodePartitionTableEntry(sector.data(), i);
        if (entry.type == kLinuxPartitionType) {
          RecordPartition(list, recordSector + entry.startSector, entry.sectorCount, tree);
        } else if (IsExtendedPartitionType(entry.type)) {
          offset = entry.startSector;  // relative to the extended base; a second link overrides the first
          linked = true;
        }
      }
    }
  }

  return list.partitionCount;
}

}  // namespace sm
