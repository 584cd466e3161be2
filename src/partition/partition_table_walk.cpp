// partition_table_walk.cpp --- the master boot record and the extended boot record chain.
#include "partition/partition_table_walk.h"

#include <array>
#include <span>
#include <unordered_set>

#include "disk/ext_superblock.h"
#include "partition/partition_search.h"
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

namespace {

// The MBR's primaries and the extended chain.
void WalkMbr(DiskContext& disk, const std::array<uint8_t, kSectorSize>& mbr, PartitionTreeSink* tree) {
  PartitionList& list = disk.partitions();
  std::array<uint8_t, kSectorSize> sector = mbr;

  bool haveExtended = false;
  uint32_t extendedBase = 0;
  for (int i = 0; i < 4; ++i) {
    PartitionTableEntry entry = DecodePartitionTableEntry(sector.data(), i);
    if (entry.type == kLinuxPartitionType) {
      RecordPartition(list, entry.startSector, entry.sectorCount, tree, PartitionSource::Mbr);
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
          // 32-bit sector arithmetic, as the tables hold it.
          RecordPartition(list, uint32_t(recordSector + entry.startSector), entry.sectorCount, tree,
                          PartitionSource::Logical);
        } else if (IsExtendedPartitionType(entry.type)) {
          offset = entry.startSector;  // relative to the extended base; a second link overrides the first
          linked = true;
        }
      }
    }
  }
}

}  // namespace

FileSystemKind FileSystemOf(const ExtSuperblock& sb) {
  if (!sb.hasMagic()) return FileSystemKind::Unknown;
  constexpr uint32_t ext4Incompat =
      kIncompatExtents | kIncompat64Bit | kIncompatFlexBg;
  if (sb.featureIncompat & ext4Incompat) return FileSystemKind::Ext4;
  if (sb.featureCompat & kCompatHasJournal) return FileSystemKind::Ext3;
  return FileSystemKind::Ext2;
}

void IdentifyFileSystems(DiskContext& disk) {
  PartitionList& list = disk.partitions();
  std::array<uint8_t, kSectorSize> sector{};
  for (uint32_t i = 0; i < list.partitionCount && i < kMaxPartitions; ++i) {
    PartitionInfo& p = list.records[i];
    p.fileSystem = FileSystemKind::Unknown;
    if (p.sectorCount < 4 || p.startSector > UINT64_MAX - 2) continue;  // no room for a superblock
    sector.fill(0);
    disk.reader().Read(p.startSector + 2, 1, sector.data());
    const ExtSuperblock sb = DecodeExtSuperblock(sector);
    if (sb.blockGroupNumber == 0) p.fileSystem = FileSystemOf(sb);
  }
}

TableReadOutcome ReadPartitionTables(DiskContext& disk, PartitionTreeSink* tree) {
  TableReadOutcome outcome;
  PartitionList& list = disk.partitions();
  list.partitionCount = 0;
  std::array<uint8_t, kSectorSize> mbr{};
  disk.reader().Read(0, 1, mbr.data());
  bool otherRecords = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t type = DecodePartitionTableEntry(mbr.data(), i).type;
    if (type == kProtectiveMbrType)
      outcome.protectiveMbr = true;
    else if (type != 0)
      otherRecords = true;
  }
  outcome.hybridMbr = outcome.protectiveMbr && otherRecords;

  const uint64_t diskSectors = disk.reader().SectorCount().value_or(0);
  outcome.gpt = ReadGpt(disk, diskSectors, tree);
  if (!outcome.gpt.read()) {
    WalkMbr(disk, mbr, tree);
    // A GPT was meant to be there (a protective MBR, or a header whose checks failed): its partitions are looked
    // for by their superblocks instead of being given up.
    if (outcome.protectiveMbr || outcome.gpt.signatureSeen) {
      outcome.searchedAfterGpt = true;
      const uint32_t before = list.partitionCount;
      SearchAlignedBoundaries(disk, diskSectors, tree);
      outcome.foundBySearch = list.partitionCount - before;
    }
  }
  FinishPartitionList(disk, diskSectors);
  for (uint32_t i = 0; i < list.partitionCount; ++i) outcome.clipped += list.records[i].clipped ? 1 : 0;
  outcome.found = list.partitionCount;
  return outcome;
}

uint32_t WalkPartitionTables(DiskContext& disk, PartitionTreeSink* tree) {
  return ReadPartitionTables(disk, tree).found;
}

}  // namespace sm
