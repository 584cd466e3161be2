// disk_image_fuzz.cpp --- libFuzzer target: any bytes as a whole disk: partition tables, then the quick analysis
// and the lost-data search of what the tables or sector 0 describe; then the quick analysis again with a few
// sectors unreadable and skipped, which may lose what those sectors held and nothing else.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "disk/sector_source.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/disk_context.h"
#include "partition/partition_table_walk.h"
#include "fixtures/skip_comparison.h"

namespace {

class SkipAllPrompt : public sm::BadSectorPrompt {
 public:
  sm::BadSectorAnswer AskBadSector() override { return sm::BadSectorAnswer::SkipAll; }
};

// A few short runs of unreadable sectors, chosen from the input itself so that a failing input replays.
std::vector<sm::FaultRange> FaultsFor(const uint8_t* data, size_t size, uint32_t diskSectors) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  std::vector<sm::FaultRange> faults;
  const int count = 1 + static_cast<int>(hash % 3);
  for (int i = 0; i < count && diskSectors > 0; ++i) {
    hash = hash * 6364136223846793005ull + 1442695040888963407ull;
    const uint64_t first = (hash >> 20) % diskSectors;
    const uint64_t length = 1 + (hash >> 8) % 8;
    faults.push_back({0, first, std::min<uint64_t>(first + length, diskSectors) - 1});
  }
  return faults;
}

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
  std::optional<std::pair<uint32_t, uint32_t>> firstOpened;
  for (const auto& [start, sectors] : partitions) {
    sm::ext2::Ext2Workspace workspace;
    if (!sm::ext2::RunQuickAnalysis(workspace, *disk, start, sectors, quiet).opened()) continue;
    if (!firstOpened) firstOpened = {start, sectors};
    // The lost search visits every inode the superblock claims; only small claims are worth the time here.
    if (workspace.volume.layout.inodesCount <= 65536) sm::ext2::RunLostDataSearch(workspace, disk->stop(), quiet);
  }

  // The first volume that opened, read again without faults and with a few sectors skipped.
  if (firstOpened) {
    const auto [start, sectors] = *firstOpened;
    sm::ext2::Ext2Workspace clean;
    sm::ext2::RunQuickAnalysis(clean, *disk, start, sectors, quiet);
    const std::vector<sm::FaultRange> faults = FaultsFor(data, size, diskSectors);
    disk->SetInjectedFaults(faults);
    sm::ext2::Ext2Workspace damaged;
    const bool opened = sm::ext2::RunQuickAnalysis(damaged, *disk, start, sectors, quiet).opened();
    if (opened && sm::testing::SameVolume(clean.volume, damaged.volume)) {
      if (const auto difference = sm::testing::UnexplainedDifference(clean, damaged, faults)) {
        std::fprintf(stderr, "skipping unreadable sectors changed more than they held: %s\n", difference->c_str());
        __builtin_trap();
      }
    }
  }
  return 0;
}
