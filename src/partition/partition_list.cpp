// partition_list.cpp --- the partition list's one way of growing.
#include "partition/partition_list.h"

namespace sm {

std::string PartitionLabel(uint32_t index) { return "Linux Partition " + std::to_string(index); }

bool RecordPartition(PartitionList& list, uint32_t startSector, uint32_t sectorCount, PartitionTreeSink* tree) {
  if (list.full()) return false;
  PartitionInfo& info = list.records[list.partitionCount];
  info.startSector = startSector;
  info.sectorCount = sectorCount;
  info.treeNode = tree ? tree->AddPartitionNode(PartitionLabel(list.partitionCount)) : kNoTreeItem;
  ++list.partitionCount;
  return true;
}

}  // namespace sm
