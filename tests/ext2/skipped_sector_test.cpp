// One unreadable sector answered with Skip loses that sector and nothing else, in every reader of the analysis:
// the inode summaries of the walk, the inode-table scan of the lost-data search and the descriptor tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <string>

#include "ext2/ext2_fixtures.h"
#include "ext2/inode.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/skip_comparison.h"
#include "fixtures/test_disks.h"

namespace sm::ext2 {
namespace {

struct Seen {
  std::string name;
  uint64_t size = 0;
  uint32_t mtime = 0;
  bool operator==(const Seen&) const = default;
};

// Every file entry by inode.
std::map<uint32_t, Seen> FilesByInode(const EntryTree& entries) {
  std::map<uint32_t, Seen> files;
  for (const EntryNode& f : entries.FileList()) files[f.inode] = {f.name, f.size, f.mtime};
  return files;
}

class SkippedSectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = env_.File("source");
    std::filesystem::create_directories(source);
    // 120 files: their inodes fill 30 sectors of the inode table, inside one large read of it.
    for (int i = 0; i < 120; ++i) std::ofstream(source + "/f" + std::to_string(1000 + i)) << std::string(100 + i, 'x');
    sm::testing::ExtFsOptions options;
    options.sourceDir = source;
    options.sizeBytes = 16 << 20;
    fs_ = env_.File("fs.img");
    sm::testing::MakeExtFileSystem(fs_, options);
    testing::MakeDiskWith(env_, fs_);
    sm::testing::StoreBadSectorAnswer(BadSectorAnswer::SkipAll);
  }

  // The sector holding inode `n` of the analysed volume.
  uint64_t SectorOfInode(const Ext2Workspace& w, uint32_t n) {
    auto location = LocateInode(w.volume.layout, w.volume.inodeSize, w.volume.inodeTables, n);
    EXPECT_TRUE(location);
    return location ? location->sector : 0;
  }

  // Every inode whose record lies in `sector`.
  bool InSector(const Ext2Workspace& w, uint32_t n, uint64_t sector) { return SectorOfInode(w, n) == sector; }

  void Analyse(Ext2Workspace& w) { ASSERT_EQ(testing::Analyse(w, fs_, observer_), OpenResult::Opened); }

  sm::testing::TestEnvironment env_;
  std::string fs_;
  testing::RecordingObserver observer_;
};

TEST_F(SkippedSectorTest, TheWalkAndTheLostSearchLoseOnlyTheInodesOfTheBadSector) {
  Ext2Workspace clean;
  Analyse(clean);
  const std::map<uint32_t, Seen> cleanFiles = FilesByInode(clean.entries);
  ASSERT_EQ(cleanFiles.size(), 120u);
  const uint32_t victim = std::next(cleanFiles.begin(), 60)->first;
  const uint64_t bad = SectorOfInode(clean, victim);
  StopToken stop;
  RunLostDataSearch(clean, stop, observer_);
  const std::map<uint32_t, Seen> lostClean = FilesByInode(clean.entries);
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", std::to_string(bad).c_str(), 1);

  Ext2Workspace damaged;
  Analyse(damaged);
  const std::map<uint32_t, Seen> damagedFiles = FilesByInode(damaged.entries);
  ASSERT_EQ(damagedFiles.size(), 120u);  // the names come from the folder, which reads fine
  int lost = 0;
  for (const auto& [inode, seen] : cleanFiles) {
    if (InSector(clean, inode, bad)) {
      ++lost;
      EXPECT_EQ(damagedFiles.at(inode).size, 0u) << inode;
    } else {
      EXPECT_EQ(damagedFiles.at(inode), seen) << inode;
    }
  }
  EXPECT_EQ(lost, 4);  // 512 / 128
  EXPECT_EQ(sm::testing::TestReader(0).SkippedSectors(), 1u);

  // The lost-data search reads the inode tables in large pieces: the same four inodes go, no other.
  RunLostDataSearch(damaged, stop, observer_);
  const std::map<uint32_t, Seen> lostDamaged = FilesByInode(damaged.entries);
  ASSERT_GE(lostClean.size(), 120u);
  for (const auto& [inode, seen] : lostClean) {
    if (InSector(clean, inode, bad))
      EXPECT_EQ(lostDamaged.count(inode), 0u) << inode;
    else
      EXPECT_EQ(lostDamaged.count(inode) ? lostDamaged.at(inode) : Seen{}, seen) << inode;
  }
}

TEST_F(SkippedSectorTest, ADescriptorTableWithABadSectorGivesWayToTheNextCopyAfterOneLostSector) {
  // 17 groups of 8 MiB: the table of descriptors spans two sectors, and the first one cannot be read. The copy is
  // given up for the next one, but the reader loses that one sector, not the table's whole read.
  sm::testing::ExtFsOptions options;
  options.sizeBytes = uint64_t{17} * (8 << 20);
  fs_ = env_.File("big.img");
  sm::testing::MakeExtFileSystem(fs_, options);
  testing::MakeDiskWith(env_, fs_);
  const uint64_t firstDescriptorSector = testing::kPartitionStart + 2 * 2;  // block 2
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", std::to_string(firstDescriptorSector).c_str(), 1);
  Ext2Workspace w;
  Analyse(w);
  EXPECT_EQ(w.volume.layout.descriptorSector, DescriptorCopySector(w.volume.layout, 1));
  EXPECT_EQ(w.volume.inodeTables.size(), 17u);
  EXPECT_EQ(sm::testing::TestReader(0).SkippedSectors(), 1u);
}

// Random runs of unreadable sectors, anywhere in the volume and only in its inode tables: with Skip, the analysis
// lists what a clean run lists, less what the unreadable sectors held, and nothing it did not.
TEST_F(SkippedSectorTest, RandomUnreadableSectorsLoseOnlyWhatTheyHeld) {
  const std::string source = env_.File("tree");
  for (int top = 0; top < 4; ++top) {
    for (int sub = 0; sub < 3; ++sub) {
      const std::string folder = source + "/d" + std::to_string(top) + (sub ? "/s" + std::to_string(sub) : "");
      std::filesystem::create_directories(folder);
      for (int i = 0; i < 25; ++i)
        std::ofstream(folder + "/file" + std::to_string(i)) << std::string(50 + 40 * i, char('a' + i % 26));
    }
  }
  sm::testing::ExtFsOptions options;
  options.sourceDir = source;
  options.sizeBytes = 16 << 20;
  options.blocksPerGroup = 2048;  // several groups, several inode tables
  fs_ = env_.File("tree.img");
  sm::testing::MakeExtFileSystem(fs_, options);
  testing::MakeDiskWith(env_, fs_);
  Ext2Workspace clean;
  Analyse(clean);
  ASSERT_EQ(clean.entries.FileList().size(), 300u);

  const OpenVolume& volume = clean.volume;
  const uint64_t tableSectors = uint64_t{volume.layout.inodesPerGroup} * volume.inodeSize / 512;
  std::map<uint32_t, uint32_t> parentOf;  // folder inode -> parent inode
  for (const EntryNode& f : clean.entries.FolderList()) parentOf[f.inode] = f.parentInode;

  std::mt19937 random(20261213);
  for (bool tablesOnly : {false, true}) {
    int compared = 0;
    for (int round = 0; round < 24; ++round) {
      std::vector<FaultRange> faults;
      std::string text;
      for (int i = 1 + int(random() % 3); i > 0; --i) {
        uint64_t first = 0, last = 0;
        if (tablesOnly) {
          const uint64_t table = volume.BlockSector(volume.inodeTables[random() % volume.inodeTables.size()]);
          first = table + random() % tableSectors;
          last = std::min(first + random() % 8, table + tableSectors - 1);
        } else {
          first = testing::kPartitionStart + random() % testing::PartitionSectors(fs_);
          last = first + random() % 8;
        }
        faults.push_back({0, first, last});
        text += (text.empty() ? "" : ",") + std::to_string(first) + "-" + std::to_string(last);
      }
      SCOPED_TRACE((tablesOnly ? "inode tables: " : "anywhere: ") + text);
      ::setenv("SALVAGEMEISTER_FAIL_SECTORS", text.c_str(), 1);
      Ext2Workspace damaged;
      const bool opened = RunQuickAnalysis(damaged, sm::testing::TestDisk(0), testing::kPartitionStart,
                                           testing::PartitionSectors(fs_), observer_)
                              .opened();
      ::unsetenv("SALVAGEMEISTER_FAIL_SECTORS");
      if (tablesOnly) ASSERT_TRUE(opened && sm::testing::SameVolume(clean.volume, damaged.volume));
      if (!opened || !sm::testing::SameVolume(clean.volume, damaged.volume)) continue;
      ++compared;
      const auto difference = sm::testing::UnexplainedDifference(clean, damaged, faults);
      EXPECT_FALSE(difference) << *difference;
      if (!tablesOnly) continue;

      // The folders' blocks all read: an entry goes only with the inode of a folder above it.
      std::set<std::tuple<uint32_t, uint32_t, std::string>> listed;
      for (EntryKind kind : {EntryKind::Folder, EntryKind::File})
        for (const EntryNode& e : damaged.entries.List(kind)) listed.emplace(e.inode, e.parentInode, e.name);
      for (EntryKind kind : {EntryKind::Folder, EntryKind::File}) {
        for (const EntryNode& e : clean.entries.List(kind)) {
          bool reachable = true;
          for (uint32_t folder = e.parentInode, hops = 0; reachable && hops < 64; ++hops) {
            reachable = !sm::testing::InodeTouchesFault(volume, folder, faults);
            if (folder == kRootInode) break;
            folder = parentOf.count(folder) ? parentOf[folder] : kRootInode;
          }
          if (reachable) EXPECT_TRUE(listed.count({e.inode, e.parentInode, e.name})) << "lost " << e.name;
        }
      }
    }
    EXPECT_GT(compared, tablesOnly ? 23 : 12);
  }
}

}  // namespace
}  // namespace sm::ext2
