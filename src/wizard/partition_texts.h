// partition_texts.h --- what the user reads about the partition tables and the partitions of the list.
#pragma once

#include <string>
#include <vector>

#include "partition/partition_list.h"
#include "partition/partition_table_walk.h"

namespace sm::wizard {

// One line per fact worth saying about the reading of the tables: which GPT header was used and why, a missing
// or hybrid protective MBR, a GPT given up for the superblock search, damaged entries, clipped partitions.
// Empty for a plain MBR disk that gave no trouble.
std::vector<std::string> TableReadingTexts(const TableReadOutcome& outcome);

// "ext4, GPT", followed by the clipping when the partition ran past the disk's end.
std::string PartitionSummaryText(const PartitionInfo& partition);

// "clipped at the end of the disk (the table gives N sectors)"; empty when not clipped.
std::string ClippedText(const PartitionInfo& partition);

}  // namespace sm::wizard
