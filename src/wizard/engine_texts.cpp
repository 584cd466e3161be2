// engine_texts.cpp --- the texts of the engine's outcomes.
#include "wizard/engine_texts.h"

#include "partition/partition_list.h"

namespace sm::wizard {

std::string PartitionsFoundText(uint32_t count) { return "Partitions Found : " + std::to_string(count); }

std::string PartitionListFullText() {
  return PartitionsFoundText(kMaxPartitions) + " (the list is full: the search ends here)";
}

std::string SearchPositionText(uint64_t sector, uint64_t total) {
  return "Searching Partitions " + std::to_string(sector) + " / " + std::to_string(total);
}

const char* OpenFailureText(ext2::OpenResult result) {
  switch (result) {
    case ext2::OpenResult::NoSuperblock:
      return "No valid superblock found";
    case ext2::OpenResult::NoDescriptors:
      return "No valid gdb found";
    case ext2::OpenResult::Opened:
      break;
  }
  return "";
}

}  // namespace sm::wizard
