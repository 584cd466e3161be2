// disk_image_fuzz.cpp --- libFuzzer target: any bytes as a whole disk: partition tables, then the quick analysis
// and the lost-data search of what the tables or sector 0 describe.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "disk/sector_source.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/disk_context.h"
#include "partition/partition_table_walk.h"

namespace {

class SkipAllPrompt : public sm::BadSectorPrompt {
 public:
  sm::BadSectorAnswer AskBadSector() override { return sm::BadSectorAnswer::SkipAll; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes are the disk, rounded up to whole sectors.
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize((size + 511) / 512 * 512);
  auto disk = sm::MakeDiskContext(std::make_unique<sm::MemorySectorSource>(std::move(bytes)));
  SkipAllPrompt prompt;
  disk->policy().SetPrompt(&prompt);
  sm::WalkPartitionTables(*disk, nullptr);

  // The partitions found, or the whole disk as one partition; lengths are cut to the disk so that the backup
  // superblock scan stays as short as the input.
  const uint32_t diskSectors = static_cast<uint32_t>((size + 511) / 512);
  std::vector<std::pair<uint32_t, uint32_t>> partitions{{0, diskSectors}};
  const sm::PartitionList& list = disk->partitions();
  for (uint32_t i = 0; i < list.partitionCount && i < 2; ++i) {
    const auto& p = list.records[i];
    if (p.startSector < diskSectors)
      partitions.emplace_back(p.startSector, std::min(p.sectorCount, diskSectors - p.startSector));
  }
  sm::ext2::AnalysisObserver quiet;
  for (const auto& [start, sectors] : partitions) {
    sm::ext2::Ext2Workspace workspace;
    if (!sm::ext2::RunQuickAnalysis(workspace, *disk, start, sectors, quiet).opened()) continue;
    // The lost search visits every inode the superblock claims; only small claims are worth the time here.
    if (workspace.volume.layout.inodesCount <= 65536) sm::ext2::RunLostDataSearch(workspace, disk->stop(), quiet);
  }
  return 0;
}
