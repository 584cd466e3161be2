// Tests of the two superblock searches: candidate arithmetic, the acceptance tests, and runs over fixture disks.
#include "partition/partition_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "disk/disk_store.h"
#include "disk/registry_text.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "fixtures/test_disks.h"
#include "platform/byte_order.h"
#include "platform/product.h"

namespace sm {
namespace {

using testing::TestEnvironment;

// Keeps every observer call in order so tests can check labels, counts, positions, progress and
// the final outcome.
struct RecordingSearch : PartitionSearchObserver {
  TreeItemHandle AddPartitionNode(const std::string& label) override {
    labels.push_back(label);
    // Runs before the handle is returned, letting a test act in the middle of a search;
    // StopKeepsWhatWasFoundAndClearsTheFlag requests a stop here.
    if (onNode) onNode();
    // Handles count up from 1, one per node added.
    return ++lastHandle;
  }
  void DeletePartitionNode(TreeItemHandle node) override { deleted.push_back(node); }
  void OnPartitionsFound(uint32_t count) override { found.push_back(count); }
  void OnListFull() override { listFull = true; }
  void OnSearchPosition(uint64_t sector, uint64_t total) override { positions.emplace_back(sector, total); }
  void OnProgress(int percent) override { progress.push_back(percent); }
  void OnSearchEnded(const SearchOutcome& outcome) override { ended.push_back(outcome); }

  std::function<void()> onNode;
  TreeItemHandle lastHandle = 0;
  std::vector<std::string> labels;
  std::vector<TreeItemHandle> deleted;
  std::vector<uint32_t> found;
  bool listFull = false;
  std::vector<std::pair<uint64_t, uint64_t>> positions;
  std::vector<int> progress;
  std::vector<SearchOutcome> ended;
};

// Start and count are narrowed to 32 bits for comparison with the expected literals.
std::vector<std::pair<uint32_t, uint32_t>> Found() {
  const PartitionList& list = testing::TestDisk(0).partitions();
  std::vector<std::pair<uint32_t, uint32_t>> found;
  for (uint32_t i = 0; i < list.partitionCount; ++i)
    found.emplace_back(list.records[i].startSector, list.records[i].sectorCount);
  return found;
}

testing::ExtFsOptions Fs(uint64_t sizeBytes, const std::string& type = "ext2", uint32_t blockSize = 1024) {
  testing::ExtFsOptions options;
  options.fsType = type;
  options.blockSize = blockSize;
  options.sizeBytes = sizeBytes;
  return options;
}

// A superblock sector with plausible fields: 1 KiB blocks, 8192 blocks and 2048 inodes per group, 4 groups.
std::array<uint8_t, 512> SuperblockBytes(uint16_t group = 0, uint8_t idByte = 1) {
  // Both counts give 4 groups: 8192 / 2048 inodes and 32768 / 8192 blocks. A 1 KiB block is 2
  // sectors, so one group spans 16384 sectors.
  std::array<uint8_t, 512> s{};
  storeLe32(s, 0, 8192);   // inodes
  storeLe32(s, 4, 32768);  // blocks
  storeLe32(s, 24, 0);     // 1 KiB blocks
  storeLe32(s, 32, 8192);  // blocks per group
  storeLe32(s, 40, 2048);  // inodes per group
  // The two magic bytes; the "no magic" case clears the second.
  s[56] = 0x53;
  s[57] = 0xEF;
  storeLe16(s, 90, group);
  s[104] = idByte;
  return s;
}

// The verdict names the first check that fails. `c` is the sector the superblock was found at, and
// the expected start is what remains after the copy's offset into its partition is taken off.
TEST(SuperblockCopyTests, RejectInTheirOrderWithTheirReason) {
  struct Case {
    const char* name;
    std::function<void(std::array<uint8_t, 512>&)> change;
    uint64_t c;
    CopyVerdict expected;
    uint64_t expectedStart = 0;
  };
  // Worked starts for these cases. Group 10000 at 10000 × 16384 + 2 + 63 gives 63. Sector 64 would
  // give 62. 16384 + 2 + 10 gives 10. A group-1 copy at 2050 would give 2050 − 16386, below 0.
  // Shift 22 makes 1024 << 22 = 2^32, which wraps to 0. Shift 32 is taken as 0. 2^33 does not fit
  // in 32 bits. 8192 inodes per group equals the total, so there is one group.
  const Case cases[] = {
      {"primary of a partition at 2048", [](auto&) {}, 2050, CopyVerdict::Accepted, 2048},
      {"copy of group 1", [](auto& s) { storeLe16(s, 90, 1); }, 2048 + 16384 + 2, CopyVerdict::Accepted, 2048},
      {"no magic", [](auto& s) { s[57] = 0; }, 2050, CopyVerdict::NoMagic},
      {"zero inodes per group", [](auto& s) { storeLe32(s, 40, 0); }, 2050, CopyVerdict::ZeroCount},
      {"zero blocks count", [](auto& s) { storeLe32(s, 4, 0); }, 2050, CopyVerdict::ZeroCount},
      {"more inodes per group than inodes", [](auto& s) { storeLe32(s, 40, 9000); }, 2050,
       CopyVerdict::PerGroupAboveTotal},
      {"8 KiB blocks", [](auto& s) { storeLe32(s, 24, 3); }, 2050, CopyVerdict::BadBlockSize},
      {"block size shift wraps to 0", [](auto& s) { storeLe32(s, 24, 22); }, 2050, CopyVerdict::BadBlockSize},
      {"block size shift taken AND 31", [](auto& s) { storeLe32(s, 24, 32); }, 2050, CopyVerdict::Accepted, 2048},
      {"same identifier as a recorded one", [](auto& s) { s[104] = 7; }, 2050, CopyVerdict::KnownVolume},
      {"group size wraps to 0",
       [](auto& s) {
         // 0x80000000 blocks of 2 sectors is 2^32 sectors, 0 in 32-bit arithmetic.
         storeLe32(s, 32, 0x80000000u);
         storeLe32(s, 4, 0xFFFFFFFFu);
       },
       2050, CopyVerdict::ZeroGroupSize},
      {"group number above 10000", [](auto& s) { storeLe16(s, 90, 10001); }, 2050, CopyVerdict::GroupNumberTooHigh},
      {"group number 10000 is allowed", [](auto& s) { storeLe16(s, 90, 10000); }, uint32_t{10000} * 16384 + 2 + 63,
       CopyVerdict::Accepted, 63},
      {"sector below 65", [](auto&) {}, 64, CopyVerdict::SectorBelow65},
      {"start between 0 and 62", [](auto& s) { storeLe16(s, 90, 1); }, 16384 + 2 + 10, CopyVerdict::StartBelow63},
      // A copy that would put the start before sector 0 is rejected, not wrapped round to a sector far away.
      {"start below 0", [](auto& s) { storeLe16(s, 90, 1); }, 2050, CopyVerdict::StartBelow63},
      // With 2 and 4 KiB blocks a later group's copy opens its group: no 2-sector offset.
      {"copy of group 1, 2 KiB blocks",
       [](auto& s) {
         // Shift 1 gives 2 KiB blocks of 4 sectors, so a group spans 8192 × 4 = 32768 sectors; the
         // copy at 2048 + 32768 gives start 2048.
         storeLe32(s, 24, 1);
         storeLe16(s, 90, 1);
       },
       2048 + 32768, CopyVerdict::Accepted, 2048},
      {"copy of group 3, 4 KiB blocks",
       [](auto& s) {
         // Shift 2 gives 8 sectors per block, so a group spans 65536 sectors; group 3's copy at
         // 2048 + 196608 gives start 2048.
         storeLe32(s, 24, 2);
         storeLe16(s, 90, 3);
       },
       2048 + 3 * 65536, CopyVerdict::Accepted, 2048},
      {"group 0 of 4 KiB blocks is 2 sectors in", [](auto& s) { storeLe32(s, 24, 2); }, 2050, CopyVerdict::Accepted,
       2048},
      {"past 2 TiB", [](auto& s) { storeLe16(s, 90, 1); }, (uint64_t{1} << 33) + 16384 + 2, CopyVerdict::Accepted,
       uint64_t{1} << 33},
      {"one group only", [](auto& s) { storeLe32(s, 40, 8192); }, 2050, CopyVerdict::TooFewGroups},
  };
  // One recorded identifier: first byte 7 and the rest zero, which is what the "same identifier"
  // case writes at offset 104.
  const std::array<uint8_t, 16> known{7};
  for (const Case& c : cases) {
    auto bytes = SuperblockBytes();
    c.change(bytes);
    PartitionCandidate candidate;
    const CopyVerdict verdict = EvaluateSuperblockCopy(DecodeSuperblockSector(bytes), c.c,
                                                       std::span<const std::array<uint8_t, 16>>(&known, 1), &candidate);
    EXPECT_EQ(verdict, c.expected) << c.name << ": " << CopyVerdictName(verdict);
    if (verdict == CopyVerdict::Accepted) {
      EXPECT_EQ(candidate.start, c.expectedStart) << c.name;
    }
  }
}

// The expected sector is start + e × group size, plus 2 only when e is 0 or blocks are 2 sectors.
// For example, {2, 16384, 3} gives 1000 + 49152 + 2, and {8, 262144, 3} gives 1000 + 786432.
TEST(ConfirmationSectors, GroupZeroIsTwoSectorsInForEveryBlockSize) {
  struct Case {
    uint32_t sectorsPerBlock, sectorsPerGroup, e, expected;
  };
  const Case cases[] = {
      {2, 16384, 0, 1002},           {2, 16384, 1, 1000 + 16384 + 2},   {2, 16384, 3, 1000 + 3 * 16384 + 2},
      {4, 65536, 0, 1002},           {4, 65536, 1, 1000 + 65536},       {8, 262144, 0, 1002},
      {8, 262144, 1, 1000 + 262144}, {8, 262144, 3, 1000 + 3 * 262144},
  };
  for (const Case& c : cases) {
    PartitionCandidate candidate{1000, c.sectorsPerGroup, c.sectorsPerBlock, 4, 0};
    EXPECT_EQ(ConfirmationSector(candidate, c.e), c.expected) << c.sectorsPerBlock << " " << c.e;
  }
}

class SearchTest : public ::testing::Test {
 protected:
  // Disk 0 points at disk.img, but the file exists only once a test calls MakeDisk.
  void SetUp() override {
    image_ = env_.File("disk.img");
    env_.UseDisks({image_});
  }

  void MakeDisk(uint64_t sizeBytes) {
    testing::CreateSparseImage(image_, sizeBytes);
    // The size is stored as bytes under Disk0. The whole-disk search takes the disk's size from
    // this value, so a test that cuts the image must store the new size too.
    WriteRegistryText(kSizeKey, "Disk0", std::to_string(sizeBytes));
  }

  void StoreGeometry(uint32_t cylinders, uint32_t heads, uint32_t sectorsPerTrack) {
    WriteRegistryText(kCylinderKey, "Disk0", std::to_string(cylinders));
    WriteRegistryText(kHeadKey, "Disk0", std::to_string(heads));
    WriteRegistryText(kSectorsPerTrackKey, "Disk0", std::to_string(sectorsPerTrack));
  }

  // Makes a file system and copies it into the disk at `sector`.
  void PlaceFileSystem(uint64_t sector, testing::ExtFsOptions options, const std::string& uuid = "") {
    // An empty uuid adds no -U option.
    if (!uuid.empty()) options.extraArgs.push_back("-U " + uuid);
    const std::string fs = env_.File("fs" + std::to_string(sector) + ".img");
    testing::MakeExtFileSystem(fs, options);
    testing::CopyIntoImage(image_, sector, fs);
  }

  void ZeroSectors(uint64_t first, uint32_t count) {
    // Widened to size_t before the multiplication so the byte count is not computed in 32 bits.
    testing::WriteBytesAt(image_, first * 512, std::vector<uint8_t>(size_t{count} * 512, 0));
  }

  TestEnvironment env_;
  std::string image_;
  RecordingSearch observer_;
};

TEST_F(SearchTest, MorePartitionsKeepsTheTablesPartitionsAndAddsTheOnesItFinds) {
  // With 255 × 63 the cylinder starts are 63 + k × 16065: 63, 16128, 32193, 48258. 40960 = 20 ×
  // 2048 matches none, so only its 1 MiB boundary makes it a candidate.
  MakeDisk(64 << 20);
  StoreGeometry(8, 255, 63);
  PlaceFileSystem(63, Fs(8 << 20));
  PlaceFileSystem(40960, Fs(8 << 20, "ext3"));  // 1 MiB-aligned, on no cylinder start
  // What the tables gave: one partition the search will find again, one it cannot see.
  PartitionList& list = testing::TestDisk(0).partitions();
  // Clears the list so it holds exactly the two records that follow.
  list.partitionCount = 0;
  RecordPartition(list, 63, 16384, nullptr, PartitionSource::Mbr);
  RecordPartition(list, 100000, 50, nullptr, PartitionSource::Logical);
  // Node handles are set so the test can see that the table's records keep their nodes and none is
  // deleted.
  list.records[0].treeNode = 11;
  list.records[1].treeNode = 12;

  const SearchOutcome outcome = SearchMorePartitions(testing::TestDisk(0), observer_);
  EXPECT_EQ(outcome.found, 3u);
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{63, 16384}, {100000, 50}, {40960, 16384}}));
  // The one new node is numbered by its record index, 2.
  EXPECT_EQ(observer_.labels, std::vector<std::string>{"Linux Partition 2"});
  EXPECT_TRUE(observer_.deleted.empty());
  EXPECT_EQ(list.records[0].treeNode, 11u);
  EXPECT_EQ(list.records[2].source, PartitionSource::Search);
  // The search fills in the file-system kind of a table record it finds again; the record at
  // 100000 has no superblock and stays Unknown.
  EXPECT_EQ(list.records[0].fileSystem, FileSystemKind::Ext2);
  EXPECT_EQ(list.records[1].fileSystem, FileSystemKind::Unknown);
  EXPECT_EQ(list.records[2].fileSystem, FileSystemKind::Ext3);
  ASSERT_EQ(observer_.ended.size(), 1u);
  EXPECT_EQ(observer_.ended[0].found, 3u);
  // Progress rises from 0 and is told only when it changes.
  ASSERT_FALSE(observer_.progress.empty());
  EXPECT_EQ(observer_.progress.front(), 0);
  for (size_t i = 1; i < observer_.progress.size(); ++i) EXPECT_LT(observer_.progress[i - 1], observer_.progress[i]);
  EXPECT_LE(observer_.progress.back(), 99);
}

TEST_F(SearchTest, MorePartitionsTestsCylinderStartsAndMebibyteBoundaries) {
  struct Case {
    const char* name;
    uint32_t cylinders, heads, sectorsPerTrack;
    uint64_t fsStart;
    bool expectFound;
  };
  // 16 × 63 = 1008, so 63 + 3 × 1008 = 3087 is a cylinder start there. With 255 heads the step is
  // 16065, and 3087 is not a multiple of 2048. 63 + 5 × 16065 = 80388. 40 × 2048 = 81920 is a 1
  // MiB boundary, and 81928 is neither.
  const Case cases[] = {
      {"16 heads of 63 sectors: step 1008", 60, 16, 63, 63 + 3 * 1008, true},
      {"255 heads do not reach a 1008-sector step", 8, 255, 63, 63 + 3 * 1008, false},
      {"32 sectors: placed as for 255 x 63", 100, 64, 32, 63 + 5 * 16065, true},
      {"no geometry stored: the 1 MiB boundaries still count", 0, 0, 0, 2048, true},
      {"1 MiB boundary far from any cylinder start", 8, 255, 63, 40 * 2048, true},
      {"neither", 8, 255, 63, 40 * 2048 + 8, false},
  };
  for (const Case& c : cases) {
    MakeDisk(96 << 20);
    StoreGeometry(c.cylinders, c.heads, c.sectorsPerTrack);
    PlaceFileSystem(c.fsStart, Fs(4 << 20));
    // Clears the list each case so only that case's finding is counted.
    testing::TestDisk(0).partitions().partitionCount = 0;
    RecordingSearch observer;
    const SearchOutcome outcome = SearchMorePartitions(testing::TestDisk(0), observer);
    if (c.expectFound) {
      // A 4 MiB file system of 1 KiB blocks is 8192 sectors.
      EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{uint32_t(c.fsStart), 8192}})) << c.name;
    } else {
      EXPECT_TRUE(Found().empty()) << c.name;
      EXPECT_EQ(outcome.found, 0u) << c.name;
      EXPECT_FALSE(outcome.listFull) << c.name;
    }
  }
}

TEST_F(SearchTest, MorePartitionsListsAPartitionOnceHoweverOftenItsSectorIsACandidate) {
  MakeDisk(16 << 20);
  StoreGeometry(150, 0, 63);  // zero heads: every cylinder candidate is sector 65
  PlaceFileSystem(63, Fs(4 << 20));
  testing::TestDisk(0).partitions().partitionCount = 0;
  const SearchOutcome outcome = SearchMorePartitions(testing::TestDisk(0), observer_);
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{63, 8192}}));
  EXPECT_EQ(outcome.found, 1u);
}

TEST_F(SearchTest, MorePartitionsStopsRecordingAtAHundredAndSaysSo) {
  MakeDisk(16 << 20);
  StoreGeometry(0, 0, 0);
  PlaceFileSystem(2048, Fs(4 << 20));
  PlaceFileSystem(12288, Fs(2 << 20));
  PartitionList& list = testing::TestDisk(0).partitions();
  list.partitionCount = 0;
  // Leaves one free slot, so only the first of the two file systems, at 2048, is recorded.
  for (uint32_t i = 0; i < kMaxPartitions - 1; ++i) RecordPartition(list, 20000 + i, 1, nullptr);
  const SearchOutcome outcome = SearchMorePartitions(testing::TestDisk(0), observer_);
  EXPECT_EQ(list.partitionCount, kMaxPartitions);
  EXPECT_EQ(list.records[kMaxPartitions - 1].startSector, 2048u);
  EXPECT_EQ(observer_.labels.size(), 1u);
  EXPECT_TRUE(observer_.listFull);
  EXPECT_TRUE(outcome.listFull);
  EXPECT_EQ(outcome.found, kMaxPartitions);
}

TEST_F(SearchTest, WholeDiskFindsExt2FromItsBackupAndSmallExt3FromTheirPrimary) {
  // 320 MiB is 655360 sectors.
  MakeDisk(320 << 20);
  // Sector 0 is all zeros: no partition table at all.
  PlaceFileSystem(2048, Fs(32 << 20), "11111111-1111-4111-8111-111111111111");
  // Sectors 2050–2051 hold the primary superblock.
  ZeroSectors(2048 + 2, 2);  // the primary superblock is gone: found from group 1's copy
  PlaceFileSystem(100000, Fs(48 << 20, "ext3", 2048), "22222222-2222-4222-8222-222222222222");
  PlaceFileSystem(300000, Fs(160 << 20, "ext3", 4096), "33333333-3333-4333-8333-333333333333");

  const SearchOutcome outcome = SearchWholeDisk(testing::TestDisk(0), observer_);
  // 32 MiB = 65536 sectors, 48 MiB = 98304 and 160 MiB = 327680.
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{2048, 65536}, {100000, 98304}, {300000, 327680}}));
  EXPECT_EQ(observer_.labels,
            (std::vector<std::string>{"Linux Partition 0", "Linux Partition 1", "Linux Partition 2"}));
  // The count is reported as 0 at the start and again after each find.
  EXPECT_EQ(observer_.found, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(outcome.found, 3u);
  EXPECT_FALSE(outcome.stopped);
  ASSERT_EQ(observer_.ended.size(), 1u);

  // The display changes after every 88th 8-sector run, with the run's start sector.
  const uint64_t total = (320 << 20) / 512;
  const auto& status = observer_.positions;
  ASSERT_EQ(status.size(), total / 8 / 88);
  EXPECT_EQ(status[0], std::make_pair(uint64_t{696}, total));
  EXPECT_EQ(status[1], std::make_pair(uint64_t{1400}, total));
  for (int percent : observer_.progress) EXPECT_LE(percent, 100);
}

TEST_F(SearchTest, WholeDiskFindsTwoAndFourKibVolumesWhosePrimaryIsGone) {
  MakeDisk(96 << 20);
  struct Case {
    uint64_t start;
    uint32_t blockSize, blocksPerGroup;
    const char* uuid;
  };
  // Six groups of 4 MiB each; the copies of groups 1, 3 and 5 confirm one another.
  const Case cases[] = {{2048, 2048, 2048, "88888888-8888-4888-8888-888888888888"},
                        {100000, 4096, 1024, "99999999-9999-4999-8999-999999999999"}};
  for (const Case& c : cases) {
    testing::ExtFsOptions options = Fs(24 << 20, "ext2", c.blockSize);
    options.blocksPerGroup = c.blocksPerGroup;
    PlaceFileSystem(c.start, options, c.uuid);
    // Zeroes 4 KiB from the start, which covers the primary superblock at byte 1024.
    ZeroSectors(c.start, 8);  // the primary superblock and the boot block
  }
  const SearchOutcome outcome = SearchWholeDisk(testing::TestDisk(0), observer_);
  // 24 MiB is 49152 sectors.
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{2048, 49152}, {100000, 49152}}));
  EXPECT_EQ(outcome.found, 2u);
  const PartitionList& list = testing::TestDisk(0).partitions();
  EXPECT_EQ(list.records[0].source, PartitionSource::Search);
  EXPECT_EQ(list.records[0].fileSystem, FileSystemKind::Unknown);  // no primary superblock to tell
}

TEST_F(SearchTest, WholeDiskClipsAVolumeThatRunsPastTheDisk) {
  MakeDisk(40 << 20);
  PlaceFileSystem(2048, Fs(32 << 20), "12121212-1212-4121-8121-121212121212");
  ASSERT_EQ(::truncate(image_.c_str(), 20 << 20), 0);  // the image lost its second half
  // The stored size must follow the cut, since the search bounds itself by it.
  WriteRegistryText(kSizeKey, "Disk0", std::to_string(20 << 20));
  SearchWholeDisk(testing::TestDisk(0), observer_);
  const PartitionList& list = testing::TestDisk(0).partitions();
  ASSERT_EQ(list.partitionCount, 1u);
  EXPECT_EQ(list.records[0].startSector, 2048u);
  // 20 MiB is 40960 sectors, leaving 40960 − 2048 = 38912 of the 65536 claimed.
  EXPECT_EQ(list.records[0].sectorCount, 40960u - 2048u);
  EXPECT_TRUE(list.records[0].clipped);
  EXPECT_EQ(list.records[0].claimedSectors, 65536u);
}

TEST_F(SearchTest, WholeDiskRecordsEachFileSystemOnceByItsIdentifier) {
  MakeDisk(96 << 20);
  PlaceFileSystem(63, Fs(32 << 20), "44444444-4444-4444-8444-444444444444");
  PlaceFileSystem(70000, Fs(16 << 20), "44444444-4444-4444-8444-444444444444");  // same identifier
  PlaceFileSystem(120000, Fs(16 << 20), "55555555-5555-4555-8555-555555555555");
  SearchWholeDisk(testing::TestDisk(0), observer_);
  // The second file system shares the first's identifier and is not listed. 32 MiB = 65536 and 16
  // MiB = 32768 sectors.
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{63, 65536}, {120000, 32768}}));
}

TEST_F(SearchTest, WholeDiskRejectsALoneCopyAndEndsWithTheRawRecoveryMessage) {
  MakeDisk(16 << 20);
  const auto lone = SuperblockBytes(0, 9);
  // At sector 4002 this reads as the primary of a partition at 4000, but nothing on the disk
  // confirms it.
  testing::WriteBytesAt(image_, 4002 * 512, std::vector<uint8_t>(lone.begin(), lone.end()));
  const auto deep = SuperblockBytes(10001, 9);  // group number above 10000
  testing::WriteBytesAt(image_, 9000 * 512, std::vector<uint8_t>(deep.begin(), deep.end()));
  const SearchOutcome outcome = SearchWholeDisk(testing::TestDisk(0), observer_);
  EXPECT_TRUE(Found().empty());
  EXPECT_EQ(outcome.found, 0u);
  ASSERT_EQ(observer_.ended.size(), 1u);
  EXPECT_EQ(observer_.ended[0].found, 0u);
}

TEST_F(SearchTest, WholeDiskWithoutAStoredSizeReadsNothing) {
  MakeDisk(16 << 20);
  PlaceFileSystem(63, Fs(16 << 20));
  // An empty stored size: the test expects no sector to be read and no position reported.
  WriteRegistryText(kSizeKey, "Disk0", "");
  const SearchOutcome outcome = SearchWholeDisk(testing::TestDisk(0), observer_);
  EXPECT_TRUE(Found().empty());
  EXPECT_TRUE(observer_.positions.empty());
  EXPECT_EQ(outcome.found, 0u);
}

TEST_F(SearchTest, StopKeepsWhatWasFoundAndClearsTheFlag) {
  MakeDisk(64 << 20);
  PlaceFileSystem(63, Fs(16 << 20), "66666666-6666-4666-8666-666666666666");
  PlaceFileSystem(60000, Fs(16 << 20), "77777777-7777-4777-8777-777777777777");
  DiskContext& disk = testing::TestDisk(0);
  // Requests a stop from inside the first node's creation.
  observer_.onNode = [&disk] { disk.stop().Request(); };
  const SearchOutcome outcome = SearchWholeDisk(disk, observer_);
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{63, 32768}}));
  // The search clears the stop flag before it returns.
  EXPECT_FALSE(disk.stop().Requested());
  EXPECT_TRUE(observer_.positions.empty());  // stopped in the first runs
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.found, 1u);

  // Stopped before anything was found.
  RecordingSearch early;
  // The stop is requested before the search begins.
  disk.stop().Request();
  const SearchOutcome earlyOutcome = SearchWholeDisk(disk, early);
  // The record at 63 from the first search is gone too, so the list is empty after a search that
  // finds nothing.
  EXPECT_TRUE(Found().empty());
  EXPECT_TRUE(earlyOutcome.stopped);
  EXPECT_EQ(earlyOutcome.found, 0u);
}

TEST_F(SearchTest, BadSectorsAreAskedAboutPerEightSectorRun) {
  MakeDisk(24 << 20);
  PlaceFileSystem(2048, Fs(16 << 20));
  struct Case {
    const char* faults;
    int expectedQuestions;
  };
  // Sectors 3000-3015 are two runs, 3001-3003 one: each failing run is asked about once, as if read alone.
  const Case cases[] = {{"3001-3003", 1}, {"3000-3015", 2}, {"3004-3011", 2}};
  // Runs are aligned to multiples of 8, giving 3000–3007 and 3008–3015. 3001–3003 falls in one
  // run, and 3004–3011 touches both.
  for (const Case& c : cases) {
    ::setenv("SALVAGEMEISTER_FAIL_SECTORS", c.faults, 1);
    testing::StoreBadSectorAnswer(BadSectorAnswer::Retry);
    testing::ScriptedBadSectorPrompt prompt;  // answers Skip
    RecordingSearch observer;
    SearchWholeDisk(testing::TestDisk(0), observer);
    EXPECT_EQ(prompt.asked, c.expectedQuestions) << c.faults;
    // None of the failing sectors is 2050 or a group copy such as 18434, so the file system of 2 ×
    // 16384 sectors is still found.
    EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{2048, 32768}})) << c.faults;
  }
}

TEST_F(SearchTest, AnUnreadableConfirmationSectorIsNoCopy) {
  MakeDisk(48 << 20);
  testing::ExtFsOptions everyGroupHasACopy = Fs(32 << 20);
  // Without sparse_super every group keeps a copy; 32 MiB of 1 KiB blocks gives 4 groups of 16384
  // sectors, whose copies sit at 2048 + g × 16384 + 2.
  everyGroupHasACopy.extraArgs.push_back("-O ^sparse_super");
  PlaceFileSystem(2048, everyGroupHasACopy);
  ZeroSectors(2048 + 2, 2);
  // The copies of groups 2 and 3 cannot be read: group 1's copy is the only one left, which alone confirms
  // nothing. (Read into a buffer that still held group 1's copy, they would pass for copies.)
  const std::string faults = std::to_string(2048 + 2 * 16384 + 2) + "," + std::to_string(2048 + 3 * 16384 + 2);
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", faults.c_str(), 1);
  // SkipAll lets the search pass both failing sectors without stopping.
  testing::StoreBadSectorAnswer(BadSectorAnswer::SkipAll);
  SearchWholeDisk(testing::TestDisk(0), observer_);
  EXPECT_TRUE(Found().empty());

  ::unsetenv("SALVAGEMEISTER_FAIL_SECTORS");
  // Without the faults, the copies of groups 1 to 3 confirm one another and the volume is found,
  // 65536 sectors long.
  SearchWholeDisk(testing::TestDisk(0), observer_);
  EXPECT_EQ(Found(), (std::vector<std::pair<uint32_t, uint32_t>>{{2048, 65536}}));
}

}  // namespace
}  // namespace sm
