// Tests of the partition-table walk on disk images with hand-written tables.
#include "partition/partition_table_walk.h"

#include <gtest/gtest.h>

#include <vector>

#include "disk/sector_reader.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/product.h"

namespace sm {
namespace {

using testing::TableEntry;
using testing::WriteTableSector;

// Records each label the walk hands to the tree and answers with a handle of 100 plus the label
// count after the push, so the first node gets 101 and the third gets 103.
class RecordingTree : public PartitionTreeSink {
 public:
  TreeItemHandle AddPartitionNode(const std::string& label) override {
    labels.push_back(label);
    return static_cast<TreeItemHandle>(100 + labels.size());
  }
  std::vector<std::string> labels;
};

// Start sector and sector count of one recorded partition, compared field by field through the
// defaulted equality.
struct Found {
  uint32_t start;
  uint32_t count;
  bool operator==(const Found&) const = default;
};

class PartitionTableWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = env_.File("disk.img");
    // A sparse image of 64 << 20 bytes (64 MiB), registered as the only disk so that TestDisk(0)
    // reads it.
    testing::CreateSparseImage(image_, 64 << 20);
    env_.UseDisks({image_});
  }

  std::vector<Found> Walk() {
    DiskContext& disk = testing::TestDisk(0);
    // The returned count must agree with the list's own partitionCount. The records are then
    // copied out in list order.
    const uint32_t count = WalkPartitionTables(disk, &tree_);
    const PartitionList& list = disk.partitions();
    EXPECT_EQ(count, list.partitionCount);
    std::vector<Found> found;
    for (uint32_t i = 0; i < list.partitionCount; ++i)
      found.push_back({list.records[i].startSector, list.records[i].sectorCount});
    return found;
  }

  testing::TestEnvironment env_;
  testing::RecordingPresenter presenter_;
  RecordingTree tree_;
  std::string image_;
};

TEST_F(PartitionTableWalkTest, PrimariesInTableOrderThenLogicalsInChainOrder) {
  // Extended (0x0F) first, a Linux primary fourth; the chain holds three logicals, EBR-relative.
  WriteTableSector(image_, 0, {{0x0F, 1000, 50000}, {0x82, 60000, 100}, {0x07, 61000, 100}, {0x83, 70000, 2048}});
  // Worked: the logical's 63 is added to this record's sector 1000, giving 1063. The link's 5000
  // is added to the extended start 1000, so the next record is read at 6000, and that record's
  // link of 15000 leads to 16000.
  WriteTableSector(image_, 1000, {{0x83, 63, 4096}, {0x05, 5000, 6000}});
  WriteTableSector(image_, 6000, {{0x83, 63, 8192}, {0x05, 15000, 6000}});
  WriteTableSector(image_, 16000, {{0x83, 10, 2048}});
  // From the table in sector 0 only the 0x83 primary at 70000 is listed, and it comes ahead of
  // every logical whatever slot it holds.
  EXPECT_EQ(Walk(), (std::vector<Found>{{70000, 2048}, {1063, 4096}, {6063, 8192}, {16010, 2048}}));
  EXPECT_EQ(tree_.labels, (std::vector<std::string>{"Linux Partition 0", "Linux Partition 1", "Linux Partition 2",
                                                    "Linux Partition 3"}));
  // records[2] is the third partition, at 6063, whose handle is 100 + 3.
  EXPECT_EQ(testing::TestDisk(0).partitions().records[2].treeNode, 103u);
  EXPECT_TRUE(presenter_.shown.empty());
}

TEST_F(PartitionTableWalkTest, TypesThatAreNeitherLinuxNorExtendedAreIgnored) {
  // 0x85 is an extended type the walk does not follow; swap, LVM and RAID partitions are not listed.
  WriteTableSector(image_, 0, {{0x85, 1000, 5000}, {0x82, 7000, 10}, {0x8E, 8000, 10}, {0xFD, 9000, 10}});
  WriteTableSector(image_, 1000, {{0x83, 63, 100}});
  EXPECT_TRUE(Walk().empty());
  EXPECT_TRUE(presenter_.shown.empty());  // saying so is the wizard's and the command line's business
}

TEST_F(PartitionTableWalkTest, NoSignatureCheckAndOnlyTheLastExtendedEntryIsFollowed) {
  // Sector 0 carries no signature yet is still read. Of the two extended entries only the one at
  // 2000 is walked, so no partition at 1001 appears.
  WriteTableSector(image_, 0, {{0x05, 1000, 100}, {0x83, 3000, 10}, {0x05, 2000, 100}}, /*signature=*/false);
  WriteTableSector(image_, 1000, {{0x83, 1, 11}});
  WriteTableSector(image_, 2000, {{0x83, 1, 22}});
  EXPECT_EQ(Walk(), (std::vector<Found>{{3000, 10}, {2001, 22}}));
}

TEST_F(PartitionTableWalkTest, OnlyTheFirstTwoEntriesOfAnExtendedRecordCount) {
  // Link first, Linux second; entries three and four would add partitions if they were read.
  WriteTableSector(image_, 0, {{0x0F, 1000, 50000}});
  // The link's 2000 is relative to the extended start, leading to sector 3000, and the logical at
  // offset 5 becomes 1005.
  WriteTableSector(image_, 1000, {{0x05, 2000, 100}, {0x83, 5, 50}, {0x83, 7, 70}, {0x83, 9, 90}});
  // The zero-type second entry ends the chain, and the third entry at offset 8 is never
  // considered.
  WriteTableSector(image_, 3000, {{0x83, 3, 30}, {0x00, 0, 0}, {0x83, 8, 80}});
  EXPECT_EQ(Walk(), (std::vector<Found>{{1005, 50}, {3003, 30}}));
}

TEST_F(PartitionTableWalkTest, ALoopingChainEnds) {
  WriteTableSector(image_, 0, {{0x05, 1000, 50000}});
  WriteTableSector(image_, 1000, {{0x83, 1, 10}, {0x05, 500, 100}});
  // The link offset 0 points at sector 1000 again. The walk stops rather than re-reading 1000 and
  // 1500 without end.
  WriteTableSector(image_, 1500, {{0x83, 1, 20}, {0x05, 0, 100}});  // back to the first record
  EXPECT_EQ(Walk(), (std::vector<Found>{{1001, 10}, {1501, 20}}));
}

TEST_F(PartitionTableWalkTest, NeverRecordsAHundredAndFirstPartition) {
  // Four primaries and a chain of 120 logicals.
  WriteTableSector(image_, 0, {{0x83, 10, 1}, {0x83, 20, 1}, {0x83, 30, 1}, {0x0F, 100, 50000}});
  // Record i sits at sector 100 + 10i, holds a logical of i sectors at offset 1, and links to 100
  // + 10(i + 1).
  for (uint32_t i = 0; i < 120; ++i) WriteTableSector(image_, 100 + 10 * i, {{0x83, 1, i}, {0x05, 10 * (i + 1), 10}});
  auto found = Walk();
  ASSERT_EQ(found.size(), kMaxPartitions);
  // Three primaries plus logicals 0 to 96 make up the full list. Logical 96 lies at 100 + 960 + 1
  // = 1061.
  EXPECT_EQ(found.back(), (Found{100 + 10 * 96 + 1, 96}));
  // Labels are numbered from 0, so the hundredth label ends in 99.
  EXPECT_EQ(tree_.labels.back(), "Linux Partition 99");
}

TEST_F(PartitionTableWalkTest, AnUnreadableExtendedRecordEndsTheChain) {
  WriteTableSector(image_, 0, {{0x83, 50, 10}, {0x0F, 1000, 50000}});
  WriteTableSector(image_, 1000, {{0x83, 1, 10}, {0x05, 100, 10}});
  WriteTableSector(image_, 1100, {{0x83, 1, 20}});
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "1100", 1);
  testing::ScriptedBadSectorPrompt prompt({BadSectorAnswer::Skip});
  EXPECT_EQ(Walk(), (std::vector<Found>{{50, 10}, {1001, 10}}));
  EXPECT_EQ(prompt.asked, 1);
}

TEST_F(PartitionTableWalkTest, AnotherRunStartsFromAnEmptyList) {
  WriteTableSector(image_, 0, {{0x83, 50, 10}});
  EXPECT_EQ(Walk().size(), 1u);
  // Sector 0 is rewritten with no entries, and the second walk must not keep the first walk's
  // partition.
  WriteTableSector(image_, 0, {});
  EXPECT_TRUE(Walk().empty());
}

}  // namespace
}  // namespace sm
