// partition_list.h --- the Linux partitions found on a disk by the latest discovery run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/tree_item.h"

namespace sm {

struct PartitionInfo {
  uint32_t startSector = 0;  // absolute first sector on the disk
  uint32_t sectorCount = 0;
  TreeItemHandle treeNode = kNoTreeItem;  // the partition's node in the partition tree
};

inline constexpr uint32_t kMaxPartitions = 100;

struct PartitionList {
  std::array<PartitionInfo, kMaxPartitions> records{};
  uint32_t partitionCount = 0;

  bool full() const { return partitionCount >= kMaxPartitions; }
};

// "Linux Partition " followed by the index.
std::string PartitionLabel(uint32_t index);

// Where discovery puts the nodes of the partitions it finds: each one the last child of the tree's root node
// ("Disk " followed by the disk number), which is expanded after each insertion.
class PartitionTreeSink {
 public:
  virtual ~PartitionTreeSink() = default;
  virtual TreeItemHandle AddPartitionNode(const std::string& label) = 0;
};

// Records a partition with its tree node; false (and nothing recorded) when the list is full.
bool RecordPartition(PartitionList& list, uint32_t startSector, uint32_t sectorCount, PartitionTreeSink* tree);

}  // namespace sm
