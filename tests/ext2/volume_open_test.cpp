// Tests of opening a volume: superblock checks, the backup-superblock scan and the descriptor-copy choice.
#include "ext2/volume_open.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "ext2/superblock.h"
#include "ext2_fixtures.h"
#include "platform/byte_order.h"
#include "platform/product.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;
using testing::kPartitionStart;
using testing::RecordingObserver;

// A superblock sector of a 1 KiB-block, revision-1 volume with 256-byte inodes.
std::array<uint8_t, kSectorSize> GoodSuperblock() {
  std::array<uint8_t, kSectorSize> s{};
  storeLe32(s, 0, 4096);   // inodes
  storeLe32(s, 4, 16384);  // blocks
  storeLe32(s, 24, 0);     // 1 KiB
  storeLe32(s, 32, 8192);  // blocks per group
  storeLe32(s, 40, 2048);  // inodes per group
  storeLe16(s, 56, 0xEF53);
  storeLe32(s, 76, 1);
  storeLe16(s, 88, 256);
  storeLe16(s, 90, 3);
  return s;
}

TEST(SuperblockTest, DecodesTheFieldsAtTheirOffsets) {
  const SuperblockFields f = DecodeSuperblock(GoodSuperblock());
  EXPECT_EQ(f.inodesCount, 4096u);
  EXPECT_EQ(f.blocksCount, 16384u);
  EXPECT_EQ(f.blocksPerGroup, 8192u);
  EXPECT_EQ(f.inodesPerGroup, 2048u);
  EXPECT_EQ(f.magic, kExt2Magic);
  EXPECT_EQ(f.revLevel, 1u);
  EXPECT_EQ(f.inodeSize, 256);
  EXPECT_EQ(f.blockGroupNumber, 3);
}

TEST(SuperblockTest, AcceptsAndLoadsTheLayout) {
  OpenVolume volume;
  ASSERT_EQ(CheckSuperblock(77, GoodSuperblock(), volume), SuperblockCheck::Accepted);
  const Ext2Volume& l = volume.layout;
  EXPECT_EQ(l.sectorsPerBlock, 2u);
  EXPECT_EQ(l.groupCount, 2u);
  EXPECT_EQ(l.sectorsPerGroup, 16384u);
  EXPECT_EQ(l.superblockSector, 77u);
  EXPECT_EQ(volume.inodeSize, 256u);
}

struct Damage {
  const char* what;
  std::function<void(std::array<uint8_t, kSectorSize>&)> apply;
  SuperblockCheck expected;
};

TEST(SuperblockTest, RejectsWithTheFirstFailingCheck) {
  const std::vector<Damage> cases = {
      {"second magic byte", [](auto& s) { s[57] = 0xEE; }, SuperblockCheck::BadMagic},
      {"8 KiB blocks", [](auto& s) { storeLe32(s, 24, 3); }, SuperblockCheck::BadBlockSize},
      {"exponent masked to 32: 1 << 33 wraps to 2 KiB", [](auto& s) { storeLe32(s, 24, 33); },
       SuperblockCheck::Accepted},
      {"no blocks", [](auto& s) { storeLe32(s, 4, 0); }, SuperblockCheck::ZeroCount},
      {"no inodes", [](auto& s) { storeLe32(s, 0, 0); }, SuperblockCheck::ZeroCount},
      {"no inodes per group", [](auto& s) { storeLe32(s, 40, 0); }, SuperblockCheck::ZeroPerGroup},
      {"more inodes per group than inodes", [](auto& s) { storeLe32(s, 40, 4097); },
       SuperblockCheck::InodesPerGroupExceedsCount},
      {"one group shorter than its nominal size",
       [](auto& s) {
         storeLe32(s, 4, 4000);
         storeLe32(s, 0, 2048);
       },
       SuperblockCheck::Accepted},
      {"inodes of three groups in two groups' blocks", [](auto& s) { storeLe32(s, 0, 6144); },
       SuperblockCheck::InodesCountMismatch},
      {"more inodes per group than one bitmap block describes (2^32 - 1)",
       [](auto& s) {
         storeLe32(s, 40, 0xFFFFFFFF);
         storeLe32(s, 0, 0xFFFFFFFF);
       },
       SuperblockCheck::InodesPerGroupTooLarge},
      {"inodes per group at one bitmap block", [](auto& s) { storeLe32(s, 40, 8192), storeLe32(s, 0, 16384); },
       SuperblockCheck::Accepted},
      {"unknown incompat feature", [](auto& s) { storeLe32(s, 96, 0x2 | 0x80000000); },
       SuperblockCheck::UnsupportedFeatures},
      {"encrypted names", [](auto& s) { storeLe32(s, 96, 0x10000); }, SuperblockCheck::UnsupportedFeatures},
      {"ext4's default features", [](auto& s) { storeLe32(s, 96, 0x2c2), storeLe16(s, 254, 64); },
       SuperblockCheck::Accepted},
      {"unknown ro_compat feature is read", [](auto& s) { storeLe32(s, 100, 0x80000000); }, SuperblockCheck::Accepted},
      {"revision 0 ignores the feature words",
       [](auto& s) {
         storeLe32(s, 76, 0);
         storeLe32(s, 96, 0xFFFFFFFF);
       },
       SuperblockCheck::Accepted},
      {"64bit with 2^48 blocks or more",
       [](auto& s) { storeLe32(s, 96, 0x80), storeLe16(s, 254, 64), storeLe32(s, 336, 0x10000); },
       SuperblockCheck::TooManyBlocks},
      {"64bit with a descriptor size of 48", [](auto& s) { storeLe32(s, 96, 0x80), storeLe16(s, 254, 48); },
       SuperblockCheck::BadDescriptorSize},
      {"64bit with a descriptor size of 2048", [](auto& s) { storeLe32(s, 96, 0x80), storeLe16(s, 254, 2048); },
       SuperblockCheck::BadDescriptorSize},
      {"group beyond one bitmap", [](auto& s) { storeLe32(s, 32, 8193); }, SuperblockCheck::BlocksPerGroupTooLarge},
      {"inode size not a power of two", [](auto& s) { storeLe16(s, 88, 192); }, SuperblockCheck::BadInodeSize},
      {"inode size above the block size", [](auto& s) { storeLe16(s, 88, 2048); }, SuperblockCheck::BadInodeSize},
      {"revision 0 ignores the inode size field", [](auto& s) { storeLe32(s, 76, 0); }, SuperblockCheck::Accepted},
  };
  for (const Damage& d : cases) {
    auto sector = GoodSuperblock();
    d.apply(sector);
    OpenVolume volume;
    volume.layout.superblockSector = 5;
    EXPECT_EQ(CheckSuperblock(9, sector, volume), d.expected) << d.what;
    if (d.expected != SuperblockCheck::Accepted) {
      EXPECT_EQ(volume.layout.superblockSector, 5u) << d.what;
    }
  }
  OpenVolume volume;
  auto rev0 = GoodSuperblock();
  storeLe32(rev0, 76, 0);
  ASSERT_TRUE(ValidateSuperblock(9, rev0, volume));
  EXPECT_EQ(volume.inodeSize, 128u);
}

TEST(DescriptorCopyTest, CopyOfGroupCLiesInTheBlockAfterItsSuperblock) {
  Ext2Volume oneKiB{};
  oneKiB.partitionStartSector = 100;
  oneKiB.sectorsPerBlock = 2;
  oneKiB.blocksPerGroup = 8192;
  Ext2Volume fourKiB = oneKiB;
  fourKiB.sectorsPerBlock = 8;
  fourKiB.blocksPerGroup = 32768;
  EXPECT_EQ(DescriptorCopySector(oneKiB, 0), 104u);
  EXPECT_EQ(DescriptorCopySector(oneKiB, 3), 104u + 3 * 16384);
  EXPECT_EQ(DescriptorCopySector(fourKiB, 0), 108u);
  EXPECT_EQ(DescriptorCopySector(fourKiB, 2), 108u + 2 * 262144);
}

class VolumeOpenTest : public ::testing::Test {
 protected:
  // A 1 KiB-block ext2 volume of `megabytes` with 8192 blocks per group holding one file.
  void MakeDisk(uint64_t megabytes) {
    const std::string source = env_.File("source");
    sm::testing::WriteTreeFile(source, "kept.txt", "kept");
    ExtFsOptions options;
    options.sizeBytes = megabytes << 20;
    options.blocksPerGroup = 8192;
    options.sourceDir = source;
    fs_ = env_.File("fs.img");
    sm::testing::MakeExtFileSystem(fs_, options);
    disk_ = testing::MakeDiskWith(env_, fs_);
  }
  void WriteAtPartitionByte(uint64_t offset, std::vector<uint8_t> bytes) {
    sm::testing::WriteBytesAt(disk_, uint64_t{kPartitionStart} * 512 + offset, bytes);
  }
  std::vector<uint8_t> ReadAtPartitionByte(uint64_t offset, size_t count) {
    std::string all = testing::FileContent(disk_);
    return std::vector<uint8_t>(all.begin() + kPartitionStart * 512 + offset,
                                all.begin() + kPartitionStart * 512 + offset + count);
  }
  OpenResult Open() {
    return OpenExt2Volume(volume_, sm::testing::TestReader(0), kPartitionStart, testing::PartitionSectors(fs_),
                          observer_)
        .result;
  }

  sm::testing::TestEnvironment env_;
  std::string fs_;
  std::string disk_;
  OpenVolume volume_;
  RecordingObserver observer_;
};

TEST_F(VolumeOpenTest, SkipsACopyThatIsNotAtItsGroupsFirstBlockAndTakesTheRealBackup) {
  MakeDisk(16);
  // A valid-looking superblock naming group 1 at partition sector 5000, as inside an image file stored on the
  // volume, then the primary zeroed.
  std::vector<uint8_t> copy = ReadAtPartitionByte(1024, 1024);
  storeLe16(copy, 90, 1);
  WriteAtPartitionByte(5000 * 512, copy);
  WriteAtPartitionByte(1024, std::vector<uint8_t>(1024, 0));
  ASSERT_EQ(Open(), OpenResult::Opened);
  EXPECT_EQ(volume_.layout.superblockSector, kPartitionStart + 16386);
  EXPECT_TRUE(observer_.failures.empty());
}

TEST_F(VolumeOpenTest, NoSuperblockAnywhereShowsTheMessage) {
  MakeDisk(16);
  WriteAtPartitionByte(1024, std::vector<uint8_t>(1024, 0));
  WriteAtPartitionByte(uint64_t{16386} * 512, std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(Open(), OpenResult::NoSuperblock);
  EXPECT_EQ(observer_.statuses.back(), "Searching Critical Information " +
                                           std::to_string((testing::PartitionSectors(fs_) - 1) / 8 * 8) + "/" +
                                           std::to_string(testing::PartitionSectors(fs_)));
}

TEST_F(VolumeOpenTest, DamagedDescriptorTablesFallBackToTheFirstCopyThatPasses) {
  struct Case {
    std::vector<uint32_t> damagedCopies;
    int64_t expectedCopy;  // -1: none passes
  };
  // 32 MiB: four groups; sparse_super keeps copies in groups 0, 1 and 3 only, so group 2's "copy" is its bitmap.
  const std::vector<Case> cases = {{{}, 0}, {{0}, 1}, {{0, 1}, 3}, {{0, 1, 3}, -1}};
  for (const Case& c : cases) {
    MakeDisk(32);
    for (uint32_t copy : c.damagedCopies) {
      // Descriptor 1's inode table made equal to descriptor 0's: not increasing.
      const uint64_t table = (DescriptorCopySector(Ext2Volume{0, 0, 2, 0, 0, 8192}, copy)) * 512;
      std::vector<uint8_t> first = ReadAtPartitionByte(table + 8, 4);
      WriteAtPartitionByte(table + 32 + 8, first);
    }
    volume_ = {};
    observer_ = {};
    if (c.expectedCopy < 0) {
      EXPECT_EQ(Open(), OpenResult::NoDescriptors);
      EXPECT_TRUE(volume_.inodeTables.empty());
      continue;
    }
    ASSERT_EQ(Open(), OpenResult::Opened) << c.expectedCopy;
    EXPECT_EQ(volume_.layout.descriptorSector, kPartitionStart + 4 + c.expectedCopy * 16384);
    EXPECT_EQ(volume_.inodeTables.size(), 4u);
    EXPECT_TRUE(std::is_sorted(volume_.inodeTables.begin(), volume_.inodeTables.end()));
  }
}

TEST_F(VolumeOpenTest, ASingleGroupVolumeOpensAndIsWalked) {
  MakeDisk(4);
  Ext2Workspace workspace;
  ASSERT_EQ(testing::Analyse(workspace, fs_, observer_), OpenResult::Opened);
  EXPECT_EQ(workspace.volume.layout.groupCount, 1u);
  EXPECT_EQ(workspace.volume.inodeTables.size(), 1u);
  EXPECT_EQ(workspace.entries.fileCount, 1u);
  EXPECT_EQ(workspace.entries.FileList()[0].name, "kept.txt");
}

}  // namespace
}  // namespace sm::ext2
