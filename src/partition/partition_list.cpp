// partition_list.cpp --- the partition list's one way of growing, and its labels.
#include "partition/partition_list.h"

namespace sm {

// Gives the partition list its labels and its single way of adding a record, then finds records by
// start and cuts them to the disk's end. RecordPartition fills the next free slot and names its
// tree node by the index it takes. The other functions read or change only the first
// partitionCount records.
std::string PartitionLabel(uint32_t index) { return "Linux Partition " + std::to_string(index); }

const char* FileSystemName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::Ext2:
      return "ext2";
    case FileSystemKind::Ext3:
      return "ext3";
    case FileSystemKind::Ext4:
      return "ext4";
    case FileSystemKind::Unknown:
      break;
  }
  return "unknown";
}

const char* PartitionSourceName(PartitionSource source) {
  switch (source) {
    case PartitionSource::Mbr:
      return "MBR";
    case PartitionSource::Logical:
      return "logical";
    case PartitionSource::Gpt:
      return "GPT";
    case PartitionSource::Search:
      return "found by search";
    case PartitionSource::Unknown:
      break;
  }
  return "unknown";
}

bool RecordPartition(PartitionList& list, uint64_t startSector, uint64_t sectorCount, PartitionTreeSink* tree,
                     PartitionSource source) {
  if (list.full()) return false;
  PartitionInfo& info = list.records[list.partitionCount];
  // A reused slot may still hold an earlier run's clipped, claimedSectors or fileSystem values, so
  // the slot is reset first.
  info = PartitionInfo{};
  info.startSector = startSector;
  info.sectorCount = sectorCount;
  info.source = source;
  // The index is taken before the count grows, so the first record is labelled "Linux Partition
  // 0".
  info.treeNode = tree ? tree->AddPartitionNode(PartitionLabel(list.partitionCount)) : kNoTreeItem;
  ++list.partitionCount;
  return true;
}

bool HasPartitionAt(const PartitionList& list, uint64_t startSector) {
  for (uint32_t i = 0; i < list.partitionCount && i < kMaxPartitions; ++i)
    if (list.records[i].startSector == startSector) return true;
  return false;
}

void ClipPartitionsToDisk(PartitionList& list, uint64_t diskSectors) {
  for (uint32_t i = 0; i < list.partitionCount && i < kMaxPartitions; ++i) {
    PartitionInfo& p = list.records[i];
    // Example: a disk of 1000 sectors and a start of 900 leave room 100. A start of 1200 leaves
    // room 0.
    const uint64_t room = p.startSector < diskSectors ? diskSectors - p.startSector : 0;
    if (p.sectorCount <= room) continue;
    // Only the first clip saves the claim, so a second call keeps the original count rather than
    // the already-cut one.
    if (!p.clipped) p.claimedSectors = p.sectorCount;
    p.clipped = true;
    p.sectorCount = room;
  }
}

}  // namespace sm
