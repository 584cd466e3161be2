// command_partitions.cpp --- "partitions": the Linux partitions the partition tables describe.
#include <cstdio>

#include "cli/command.h"
#include "partition/partition_table_walk.h"

namespace sm::cli {
namespace {

int RunPartitions(const CommandContext& context) {
  RequireReadableDisk(context.global.diskNumber);
  WalkPartitionTables(context.global.diskNumber, nullptr);
  if (context.global.tsv) std::printf("Index\tStart\tSectors\tMB\n");
  for (uint32_t i = 0; i < partitionList.partitionCount; ++i) {
    const PartitionInfo& p = partitionList.records[i];
    if (context.global.tsv)
      std::printf("%u\t%u\t%u\t%u\n", i, p.startSector, p.sectorCount, p.sectorCount / 2048);
    else
      std::printf("%u  start %u  sectors %u  %u MB\n", i, p.startSector, p.sectorCount, p.sectorCount / 2048);
  }
  return 0;
}

}  // namespace

extern const Command kPartitionsCommand{
    "partitions", "partitions",
    "List the Linux partitions of the partition tables: index, start sector, sector count, size in MB.",
    {}, RunPartitions};

}  // namespace sm::cli
