// disk_image_fuzz.cpp --- libFuzzer target: any bytes as a whole disk: partition tables, then the quick analysis
// and the lost-data search of what the tables or sector 0 describe.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "disk/sector_reader.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/partition_table_walk.h"
#include "platform/disk_device.h"
#include "platform/message_box.h"

namespace {

class SilentPresenter : public sm::MessagePresenter {
 public:
  sm::MessageResult Show(const sm::MessageRequest&) override { return sm::MessageResult::No; }
};

class SkipAllPrompt : public sm::BadSectorPrompt {
 public:
  sm::BadSectorAnswer AskBadSector() override { return sm::BadSectorAnswer::SkipAll; }
};

// The fuzzer's bytes live in a memory file that serves as disk 0.
int DiskFile() {
  static const int fd = [] {
    int memory = ::memfd_create("fuzz-disk", 0);
    const std::string path = "/proc/self/fd/" + std::to_string(memory);
    ::setenv("SALVAGEMEISTER_DISKS", path.c_str(), 1);
    static SilentPresenter presenter;
    static SkipAllPrompt prompt;
    sm::SetMessagePresenter(&presenter);
    sm::SetBadSectorPrompt(&prompt);
    sm::SetPlatformFamily('N');
    return memory;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = DiskFile();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  sm::CloseAllDisks();  // the cached size must follow the new content
  sm::WalkPartitionTables(0, nullptr);

  // The partitions found, or the whole disk as one partition; lengths are cut to the disk so that the backup
  // superblock scan stays as short as the input.
  const uint32_t diskSectors = static_cast<uint32_t>((size + 511) / 512);
  std::vector<std::pair<uint32_t, uint32_t>> partitions{{0, diskSectors}};
  for (uint32_t i = 0; i < sm::partitionList.partitionCount && i < 2; ++i) {
    const auto& p = sm::partitionList.records[i];
    if (p.startSector < diskSectors)
      partitions.emplace_back(p.startSector, std::min(p.sectorCount, diskSectors - p.startSector));
  }
  sm::ext2::AnalysisObserver quiet;
  std::atomic<bool> stop{false};
  for (const auto& [start, sectors] : partitions) {
    sm::ext2::Ext2Workspace workspace;
    if (sm::ext2::RunQuickAnalysis(workspace, 0, start, sectors, stop, quiet) != sm::ext2::OpenResult::Opened) continue;
    // The lost search visits every inode the superblock claims; only small claims are worth the time here.
    if (workspace.volume.layout.inodesCount <= 65536) sm::ext2::RunLostDataSearch(workspace, stop, quiet);
  }
  return 0;
}
