// Tests of inode location and block lists: pure arithmetic, holes, indirect levels, damaged pointers, 64-bit sizes.
#include "ext2/block_list.h"

#include <gtest/gtest.h>

#include <array>

#include "ext2/inode.h"
#include "ext2_fixtures.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;

TEST(InodeLocationTest, GroupRecordAndSectorFollowFromTheInodeNumberAndSize) {
  Ext2Volume layout{};
  layout.partitionStartSector = 1000;
  layout.sectorsPerBlock = 2;
  layout.inodesPerGroup = 1712;
  layout.groupCount = 2;
  const InodeTableList tables = {5, 8200};
  struct Case {
    uint32_t inodeSize;
    uint32_t inode;
    bool found;
    uint64_t sector;
    uint32_t offset;
  };
  const std::vector<Case> cases = {
      {128, 2, true, 1010, 128},  // record 1 of group 0's first sector
      {128, 4, true, 1010, 384},
      {128, 5, true, 1011, 0},
      {128, 1713, true, 1000 + 16400, 0},  // inodesPerGroup + 1: first record of group 1
      {256, 3, true, 1011, 0},
      {256, 1712, true, 1010 + 1711 / 2, 256},
      {1024, 2, true, 1012, 0},  // an inode larger than a sector starts on a sector
      {128, 0, false, 0, 0},
      {128, 3425, false, 0, 0},  // beyond the last group
  };
  for (const Case& c : cases) {
    const auto location = LocateInode(layout, c.inodeSize, tables, c.inode);
    ASSERT_EQ(location.has_value(), c.found) << c.inode;
    if (!c.found) continue;
    EXPECT_EQ(location->sector, c.sector) << c.inode << "/" << c.inodeSize;
    EXPECT_EQ(location->offsetInSector, c.offset) << c.inode << "/" << c.inodeSize;
  }
}

TEST(InodeDecodeTest, DecodesFieldsAndTheHighHalfOfRegularFileSizes) {
  std::array<uint8_t, 128> record{};
  storeLe16(record, 0, 0x81A4);
  storeLe32(record, 4, 0x10);
  storeLe32(record, 16, 1141722300);
  storeLe32(record, 20, 77);
  for (uint32_t i = 0; i < 15; ++i) storeLe32(record, 40 + 4 * i, 100 + i);
  storeLe32(record, 108, 2);
  InodeFields f = DecodeInode(record);
  EXPECT_EQ(f.mode, 0x81A4);
  EXPECT_EQ(f.mtime, 1141722300u);
  EXPECT_EQ(f.dtime, 77u);
  EXPECT_EQ(f.block[0], 100u);
  EXPECT_EQ(f.block[14], 114u);
  EXPECT_EQ(InodeByteSize(f, 1), (uint64_t{2} << 32) + 0x10);
  EXPECT_EQ(InodeByteSize(f, 0), 0x10u);  // revision 0 has no high half
  f.mode = 0x41ED;                        // for a folder the field is the directory ACL
  EXPECT_EQ(InodeByteSize(f, 1), 0x10u);
}

TEST(BlockListRunsTest, MergesConsecutiveBlocksAndHolesAndAnswersByIndex) {
  BlockList list;
  list.Append(10);
  list.Append(11);
  list.AppendHoles(3);
  list.Append(0);
  list.Append(12);
  list.Append(40);
  EXPECT_EQ(list.size(), 8u);
  EXPECT_EQ(list.runs().size(), 4u);
  const std::vector<uint32_t> expected = {10, 11, 0, 0, 0, 0, 12, 40};
  for (uint64_t k = 0; k < expected.size(); ++k) EXPECT_EQ(list[k], expected[k]) << k;
  EXPECT_EQ(list[8], 0u);
  list.AppendHoles(uint64_t{5} << 32);  // longer than one run can count
  EXPECT_EQ(list.size(), 8 + (uint64_t{5} << 32));
  EXPECT_EQ(list[list.size() - 1], 0u);
}

class BlockListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = env_.File("source");
    fs_ = env_.File("fs.img");
  }
  // A 1 KiB-block volume made from the source tree, analysed so that each file's inode is known by name.
  void MakeAndOpen(std::vector<std::string> debugfsRequests = {}) {
    ExtFsOptions options;
    options.sizeBytes = 16 << 20;
    options.sourceDir = source_;
    sm::testing::MakeExtFileSystem(fs_, options);
    if (!debugfsRequests.empty()) sm::testing::RunDebugfs(fs_, debugfsRequests);
    testing::MakeDiskWith(env_, fs_);
    ASSERT_EQ(testing::Analyse(workspace_, fs_, observer_), OpenResult::Opened);
  }
  const EntryNode& File(const std::string& name) {
    for (const auto& f : workspace_.entries.FileList())
      if (f.name == name) return f;
    throw std::runtime_error("no file " + name);
  }
  void WriteAt(const std::string& name, uint64_t offset, const std::string& data) {
    std::FILE* f = std::fopen((source_ + "/" + name).c_str(), "r+b");
    std::fseek(f, static_cast<long>(offset), SEEK_SET);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  void MakeSparse(const std::string& name, uint64_t size) {
    sm::testing::WriteTreeFile(source_, name, "");
    std::filesystem::resize_file(source_ + "/" + name, size);
  }

  sm::testing::TestEnvironment env_;
  std::string source_;
  std::string fs_;
  Ext2Workspace workspace_;
  testing::RecordingObserver observer_;
};

TEST_F(BlockListTest, HolesKeepEveryLaterBlockAtItsOffset) {
  // Direct hole: data in blocks 0 and 5 only.
  MakeSparse("direct", 6 * 1024);
  WriteAt("direct", 0, "first");
  WriteAt("direct", 5 * 1024, "sixth");
  // Double-indirect holes: the indirect blocks for entries 0 and 2 of the double-indirect block exist, the one
  // for entry 1 does not.
  const uint64_t dind = 12 + 256;
  MakeSparse("dind", (dind + 2 * 256 + 10) * 1024);
  WriteAt("dind", dind * 1024, "dind entry 0");
  WriteAt("dind", (dind + 2 * 256 + 9) * 1024, "dind entry 2");
  // Past the double-indirect reach (64 MiB and a bit), through the triple-indirect block.
  MakeSparse("tind", 70 << 20);
  WriteAt("tind", (70 << 20) - 4, "end!");
  MakeAndOpen();

  BlockList list;
  LoadBlockList(workspace_.volume, File("direct").inode, list);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_NE(list[0], 0u);
  for (int k = 1; k < 5; ++k) EXPECT_EQ(list[k], 0u) << k;
  EXPECT_NE(list[5], 0u);

  for (const char* name : {"direct", "dind", "tind"}) {
    const EntryNode& file = File(name);
    EXPECT_EQ(testing::ReadThroughBlockList(workspace_.volume, file.inode, file.size),
              testing::FileContent(source_ + "/" + name))
        << name;
  }
  LoadBlockList(workspace_.volume, File("tind").inode, list);
  EXPECT_EQ(list.size(), uint64_t{70} << 10);
  EXPECT_NE(list[list.size() - 1], 0u);
}

// A short symbolic link's target lies in i_block, a long one's in a block: either way its map gives the target's
// bytes, never another block's ("a1" read as a pointer would name block 12641, inside this volume).
TEST_F(BlockListTest, ASymbolicLinkGivesItsTarget) {
  const std::vector<std::string> targets = {"a1", "../elsewhere/file.txt", "/" + std::string(100, 'x')};
  sm::testing::WriteTreeFile(source_, "plain", "plain");
  std::vector<std::string> requests;
  for (size_t k = 0; k < targets.size(); ++k)
    requests.push_back("symlink /link" + std::to_string(k) + " " + targets[k]);
  MakeAndOpen(requests);
  for (size_t k = 0; k < targets.size(); ++k) {
    SCOPED_TRACE(targets[k]);
    const std::string stat = sm::testing::RunDebugfs(fs_, {"stat /link" + std::to_string(k)}, false);
    const size_t at = stat.find("Inode: ");
    ASSERT_NE(at, std::string::npos) << stat;
    const auto inode = static_cast<uint32_t>(std::stoul(stat.substr(at + 7)));
    BlockList list;
    LoadBlockList(workspace_.volume, inode, list);
    EXPECT_EQ(list.isInline(), targets[k].size() < 60);
    EXPECT_FALSE(list.damaged());
    EXPECT_EQ(testing::ReadThroughBlockList(workspace_.volume, inode, targets[k].size()), targets[k]);
  }
}

TEST_F(BlockListTest, PointersOutsideTheVolumeAreHoles) {
  sm::testing::WritePatternFile(source_ + "/twenty", 20 * 1024, 7);
  sm::testing::WriteTreeFile(source_, "small", "small");
  MakeAndOpen({"sif /twenty block[1] 16389", "sif /twenty block[IND] 4294967295", "sif /small block[0] 16384"});
  BlockList list;
  LoadBlockList(workspace_.volume, File("twenty").inode, list);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_NE(list[0], 0u);
  EXPECT_EQ(list[1], 0u);
  EXPECT_NE(list[11], 0u);
  for (int k = 12; k < 20; ++k) EXPECT_EQ(list[k], 0u) << k;
  EXPECT_TRUE(list.damaged());
  LoadBlockList(workspace_.volume, File("small").inode, list);  // blocksCount itself is outside
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], 0u);
  EXPECT_TRUE(list.damaged());
}

TEST_F(BlockListTest, AnIndirectBlockMetTwiceIsReadOnceAndMarksTheFileDamaged) {
  sm::testing::WriteTreeFile(source_, "loop", std::string(1024, 'l'));
  sm::testing::WriteTreeFile(source_, "shared", std::string(1024, 's'));
  sm::testing::WritePatternFile(source_ + "/sound", 300 * 1024, 3);
  ExtFsOptions options;
  options.sizeBytes = 16 << 20;
  options.sourceDir = source_;
  sm::testing::MakeExtFileSystem(fs_, options);
  // "loop": its one data block becomes its triple-indirect block and names itself in every slot, with a size of
  // 12 GiB: followed blindly it maps itself 256³ times. "shared": its single- and double-indirect pointers name
  // one block, which names itself.
  for (const char* name : {"loop", "shared"}) {
    std::string out = sm::testing::RunDebugfs(fs_, {std::string("blocks /") + name}, false);
    out = out.substr(0, out.find_last_not_of(" \n") + 1);
    const uint32_t block = static_cast<uint32_t>(std::stoul(out.substr(out.find_last_of('\n') + 1)));
    std::vector<uint8_t> pointers(1024);
    for (size_t i = 0; i < 256; ++i) storeLe32(pointers, i * 4, block);
    sm::testing::WriteBytesAt(fs_, uint64_t{block} * 1024, pointers);
    const std::string n = std::string("/") + name;
    if (std::string(name) == "loop") {
      sm::testing::RunDebugfs(fs_,
                              {"sif " + n + " block[TIND] " + std::to_string(block), "sif " + n + " size 12884902912"});
    } else {
      sm::testing::RunDebugfs(fs_, {"sif " + n + " block[0] 0", "sif " + n + " block[IND] " + std::to_string(block),
                                    "sif " + n + " block[DIND] " + std::to_string(block), "sif " + n + " size 400000"});
    }
  }
  testing::MakeDiskWith(env_, fs_);
  ASSERT_EQ(testing::Analyse(workspace_, fs_, observer_), OpenResult::Opened);

  BlockList list;
  LoadBlockList(workspace_.volume, File("loop").inode, list);
  EXPECT_TRUE(list.damaged());
  EXPECT_EQ(list.dataBlocks(), 1u);
  EXPECT_EQ(list.mappedEnd(), 1u);
  LoadBlockList(workspace_.volume, File("shared").inode, list);
  EXPECT_TRUE(list.damaged());
  // The single-indirect block maps its own number 256 times (that much is a plain map); read as the
  // double-indirect block it is met again and maps nothing more.
  EXPECT_EQ(list.dataBlocks(), 256u);
  LoadBlockList(workspace_.volume, File("sound").inode, list);
  EXPECT_FALSE(list.damaged());
  EXPECT_EQ(list.dataBlocks(), 300u);
}

TEST_F(BlockListTest, SizesOfFourGibibytesAndMoreKeepTheirHighHalf) {
  sm::testing::WriteTreeFile(source_, "huge", "0123456789");
  sm::testing::WriteTreeFile(source_, "folder/x", "x");
  MakeAndOpen({"sif /huge size_hi 1", "feature large_file"});
  EXPECT_EQ(File("huge").size, (uint64_t{1} << 32) + 10);
  BlockList list;
  LoadBlockList(workspace_.volume, File("huge").inode, list);
  EXPECT_EQ(list.size(), ((uint64_t{1} << 32) + 10 + 1023) / 1024);
  EXPECT_LE(list.runs().size(), 2u);
}

TEST_F(BlockListTest, InodesBeyondTheLastGroupGiveNothing) {
  sm::testing::WriteTreeFile(source_, "a", "a");
  MakeAndOpen();
  const uint32_t beyond = workspace_.volume.layout.inodesCount + 1;
  BlockList list;
  list.Append(5);
  LoadBlockList(workspace_.volume, beyond, list);
  EXPECT_TRUE(list.empty());
  uint32_t mtime = 7;
  uint64_t size = 9;
  ReadInodeSummary(workspace_.volume, beyond, mtime, size);
  EXPECT_EQ(mtime, 7u);
  EXPECT_EQ(size, 9u);
}

}  // namespace
}  // namespace sm::ext2
