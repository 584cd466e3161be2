// partition_list.h --- the Linux partitions found on a disk by the latest discovery run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/tree_item.h"

namespace sm {

// Where a partition of the list came from.
enum class PartitionSource : uint8_t {
  Unknown,  // not said (a list restored from a recovery-state file)
  Mbr,      // a primary entry of the master boot record
  Logical,  // an entry of the extended-partition chain
  Gpt,      // an entry of the GUID partition table
  Search,   // found by a superblock search
};

// The file system a partition holds, as its primary superblock says (Unknown when it has none).
enum class FileSystemKind : uint8_t { Unknown, Ext2, Ext3, Ext4 };

struct PartitionInfo {
  uint64_t startSector = 0;  // absolute first sector on the disk
  uint64_t sectorCount = 0;
  TreeItemHandle treeNode = kNoTreeItem;  // the partition's node in the partition tree
  PartitionSource source = PartitionSource::Unknown;
  FileSystemKind fileSystem = FileSystemKind::Unknown;
  // The table (or the superblock) gave more sectors than the disk has: sectorCount was cut to the disk's end,
  // and claimedSectors keeps what was given.
  bool clipped = false;
  uint64_t claimedSectors = 0;
};

inline constexpr uint32_t kMaxPartitions = 100;

struct PartitionList {
  std::array<PartitionInfo, kMaxPartitions> records{};
  uint32_t partitionCount = 0;

  bool full() const { return partitionCount >= kMaxPartitions; }
};

// "Linux Partition " followed by the index.
std::string PartitionLabel(uint32_t index);

// "ext2", "ext3", "ext4" or "unknown".
const char* FileSystemName(FileSystemKind kind);
// "MBR", "logical", "GPT", "found by search" or "unknown".
const char* PartitionSourceName(PartitionSource source);

// Where discovery puts the nodes of the partitions it finds: each one the last child of the tree's root node
// ("Disk " followed by the disk number), which is expanded after each insertion.
class PartitionTreeSink {
 public:
  virtual ~PartitionTreeSink() = default;
  virtual TreeItemHandle AddPartitionNode(const std::string& label) = 0;
};

// Records a partition with its tree node; false (and nothing recorded) when the list is full.
bool RecordPartition(PartitionList& list, uint64_t startSector, uint64_t sectorCount, PartitionTreeSink* tree,
                     PartitionSource source = PartitionSource::Mbr);

// True when the list already holds a partition starting at `startSector`.
bool HasPartitionAt(const PartitionList& list, uint64_t startSector);

// Cuts every partition that runs past `diskSectors` to the disk's end and marks it clipped. A partition that
// starts past the end keeps its start and gets 0 sectors.
void ClipPartitionsToDisk(PartitionList& list, uint64_t diskSectors);

}  // namespace sm
