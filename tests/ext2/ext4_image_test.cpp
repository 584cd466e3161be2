// Tests of ext4 volumes made with mke2fs -t ext4 (Debian 12's defaults and variants): the walk lists every
// folder and file of the source tree, and every file's data read through its extent tree is bit-exact.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ext2/block_list.h"
#include "ext2/extent_tree.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "ext2_fixtures.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;
using sm::testing::WritePatternFile;
using sm::testing::WriteTreeFile;
using testing::kPartitionStart;
using testing::RecordingObserver;

struct Variant {
  const char* name;
  uint32_t blockSize;
  std::vector<std::string> extraArgs;
  uint32_t incompatPresent;  // what the variant is about, checked so that a changed mke2fs cannot void the test
  uint32_t incompatAbsent;
  std::vector<std::string> debugfsAfter = {};  // corrections of what mke2fs made
};

std::string VariantName(const ::testing::TestParamInfo<Variant>& info) { return info.param.name; }

// Files of every size class: empty, inline-sized, one block, past the four extents of the inode, sparse with
// holes at the start, the middle and the end, and a folder with thousands of entries (hashed by e2fsck -D).
void MakeSourceTree(const std::string& root) {
  WriteTreeFile(root, "empty", "");
  WriteTreeFile(root, "tiny.txt", "tiny\n");
  WritePatternFile(root + "/one_block.bin", 4000, 1);
  WritePatternFile(root + "/docs/medium.bin", 700 * 1024 + 3, 2);
  WriteTreeFile(root, "docs/deep/deeper/leaf.txt", "leaf");
  std::filesystem::create_directories(root + "/emptydir");
  {
    // Holes: 100 KiB of nothing, 5 bytes, 300 KiB of nothing, 4 KiB of data, and a 1 MiB hole at the end.
    const std::string path = root + "/sparse.bin";
    std::ofstream out(path, std::ios::binary);
    out.seekp(100 * 1024);
    out << "hello";
    out.seekp(400 * 1024);
    out << std::string(4096, 'x');
    out.close();
    std::filesystem::resize_file(path, 1500 * 1024);
  }
  for (int i = 0; i < 3000; ++i) WriteTreeFile(root, "many/entry_" + std::to_string(i) + ".txt", std::to_string(i));
  time_t t = 1141722300;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) testing::SetMtime(item.path(), t++);
}

class Ext4ImageTest : public ::testing::TestWithParam<Variant> {
 protected:
  sm::testing::TestEnvironment env_;
};

TEST_P(Ext4ImageTest, ListsTheSourceTreeAndReadsEveryFileBitExact) {
  const Variant variant = GetParam();
  const std::string source = env_.File("source");
  MakeSourceTree(source);
  ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = variant.blockSize;
  options.inodeSize = 256;
  options.sizeBytes = 64 << 20;
  options.sourceDir = source;
  options.extraArgs = variant.extraArgs;
  const std::string fs = env_.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  if (!variant.debugfsAfter.empty()) sm::testing::RunDebugfs(fs, variant.debugfsAfter);
  // Hash the large folder as the kernel would have: a linear reader must step over the index blocks.
  ASSERT_EQ(system(("/sbin/e2fsck -fyD " + fs + " >/dev/null 2>&1; true").c_str()), 0);
  testing::MakeDiskWith(env_, fs);

  Ext2Workspace workspace;
  RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  ASSERT_TRUE(workspace.volume.features.has(kIncompatExtents));
  EXPECT_EQ(workspace.volume.features.incompat & (variant.incompatPresent | variant.incompatAbsent),
            variant.incompatPresent);

  const auto expected = testing::ExpectedTree(source);
  const EntryTree& entries = workspace.entries;
  std::map<std::string, const EntryNode*> found;
  for (const EntryNode& node : entries.FolderList()) found[testing::EntryPath(entries, node)] = &node;
  for (const EntryNode& node : entries.FileList()) found[testing::EntryPath(entries, node)] = &node;
  for (const auto& [path, e] : expected) {
    auto it = found.find(path);
    ASSERT_NE(it, found.end()) << path;
    EXPECT_EQ(it->second->mtime, e.mtime) << path;
    if (e.isFolder) continue;
    EXPECT_EQ(it->second->size, e.size) << path;
    const std::string data = testing::ReadThroughBlockList(workspace.volume, it->second->inode, e.size);
    EXPECT_TRUE(data == testing::FileContent(source + "/" + path)) << path;
    BlockList blocks;
    LoadBlockList(workspace.volume, it->second->inode, blocks);
    EXPECT_FALSE(blocks.damaged()) << path;
  }
  EXPECT_EQ(found.size(), expected.size() + 1);  // and lost+found
  EXPECT_EQ(found.count("lost+found"), 1u);
  for (const std::string& line : observer.log) EXPECT_EQ(line.find("checksum"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Ext4ImageTest,
    ::testing::Values(
        Variant{"Debian12Defaults", 4096, {}, kIncompat64Bit | kIncompatFlexBg, kIncompatMetaBg},
        Variant{"OneKiBBlocks", 1024, {}, kIncompat64Bit | kIncompatFlexBg, 0},
        Variant{"NoFlexBg", 4096, {"-O", "^flex_bg"}, 0, kIncompatFlexBg},
        // 16 groups of tables in group 0, read through flex_bg's descriptors.
        Variant{"FlexBgSixteenGroups", 4096, {"-g", "1024"}, kIncompatFlexBg, 0},
        // 64 groups: four meta groups, whose descriptor blocks lie in groups 0, 16, 32 and 48.
        Variant{"MetaBg", 1024, {"-O", "^resize_inode,meta_bg", "-g", "1024"}, kIncompatMetaBg, 0},
        Variant{"No64Bit", 4096, {"-O", "^64bit,^metadata_csum"}, 0, kIncompat64Bit},
        Variant{"SparseSuper2", 4096, {"-O", "sparse_super2", "-g", "1024"}, 0, 0},
        // mke2fs -d drops a trailing hole from a file's size when it writes inline data (e2fsprogs
        // 1.47): the size is set back so that the image holds the source tree.
        Variant{"InlineData", 4096, {"-O", "inline_data"}, kIncompatInlineData, 0, {"sif /sparse.bin size 1536000"}}),
    VariantName);

// The first data block of a file, from debugfs's "blocks" (its banner comes first; the numbers last).
uint32_t FirstBlockOf(const std::string& fs, const std::string& path) {
  std::string out = sm::testing::RunDebugfs(fs, {"blocks " + path}, false);
  out = out.substr(0, out.find_last_not_of(" \n") + 1);
  const std::string line = out.substr(out.find_last_of('\n') + 1);
  return static_cast<uint32_t>(std::stoul(line.substr(0, line.find(' '))));
}

TEST(Ext4FragmentedTest, ADepthTwoExtentTreeGivesTheFileBitExact) {
  sm::testing::TestEnvironment env;
  // 1 KiB blocks: a leaf block holds 84 extents and the inode 4, so more than 336 fragments need depth 2.
  const std::string source = env.File("source");
  for (int i = 0; i < 1200; ++i) WritePatternFile(source + "/fill/f" + std::to_string(i), 1024, i);
  ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = 1024;
  options.inodeSize = 256;
  options.sizeBytes = 8 << 20;
  options.inodeCount = 4096;
  options.sourceDir = source;
  std::filesystem::create_directories(source + "/fill");
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  // Every other filler freed leaves one-block gaps; a file written then takes them one by one.
  std::vector<std::string> requests;
  for (int i = 0; i < 1200; i += 2) requests.push_back("rm /fill/f" + std::to_string(i));
  sm::testing::RunDebugfs(fs, requests);
  const std::string big = env.File("fragmented.bin");
  WritePatternFile(big, 550 * 1024 + 77, 99);
  sm::testing::RunDebugfs(fs, {"write " + big + " fragmented.bin"});
  testing::MakeDiskWith(env, fs);

  Ext2Workspace workspace;
  RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  const EntryNode* file = nullptr;
  for (const EntryNode& node : workspace.entries.FileList()) {
    if (node.name == "fragmented.bin") file = &node;
  }
  ASSERT_NE(file, nullptr);
  const auto inode = ReadInode(workspace.volume, file->inode);
  ASSERT_TRUE(inode);
  ASSERT_NE(inode->flags & kInodeFlagExtents, 0u);
  EXPECT_EQ(DecodeExtentHeader(inode->blockBytes).depth, 2) << "the fixture did not fragment the file enough";
  EXPECT_EQ(file->size, 550u * 1024 + 77);
  EXPECT_TRUE(testing::ReadThroughBlockList(workspace.volume, file->inode, file->size) == testing::FileContent(big));
}

TEST(Ext4FeatureTest, AnUnknownIncompatFeatureRefusesTheVolumeAndNamesIt) {
  sm::testing::TestEnvironment env;
  ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = 4096;
  options.sizeBytes = 16 << 20;
  options.extraArgs = {"-O", "^metadata_csum"};  // so that a patched feature word needs no new checksum
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  std::vector<uint8_t> sb(4);
  {
    std::ifstream in(fs, std::ios::binary);
    in.seekg(1024 + 96);
    in.read(reinterpret_cast<char*>(sb.data()), 4);
  }
  storeLe32(sb, 0, loadLe32(sb, 0) | kIncompatEncrypt | 0x40000000);
  sm::testing::WriteBytesAt(fs, 1024 + 96, sb);
  testing::MakeDiskWith(env, fs);

  Ext2Workspace workspace;
  RecordingObserver observer;
  EXPECT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::UnsupportedFeatures);
  ASSERT_EQ(observer.failures.size(), 1u);
  EXPECT_EQ(observer.failures[0].unsupportedIncompat, kIncompatEncrypt | 0x40000000);
  EXPECT_EQ(IncompatFeatureNames(observer.failures[0].unsupportedIncompat), "encrypt, incompat_0x40000000");
  // Refused at once: no backup scan, no walk.
  EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(), "ShowProgressDisplay"), 0);
}

// An ext4 image of 16 groups whose bytes [offset, offset + bytes.size()) are overwritten after mke2fs.
std::string MakePatchedExt4(sm::testing::TestEnvironment& env, const std::vector<std::string>& extraArgs,
                            uint64_t offset, const std::vector<uint8_t>& bytes) {
  const std::string source = env.File("source");
  WriteTreeFile(source, "kept/file.txt", "kept");
  ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = 4096;
  options.sizeBytes = 64 << 20;
  options.sourceDir = source;
  options.extraArgs = extraArgs;
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  sm::testing::WriteBytesAt(fs, offset, bytes);
  testing::MakeDiskWith(env, fs);
  return fs;
}

TEST(Ext4FeatureTest, ASuperblockWithABadChecksumIsReadWithALineInTheLog) {
  sm::testing::TestEnvironment env;
  // s_volume_name, at 0x78 of the superblock: changed without a new checksum.
  const std::string fs = MakePatchedExt4(env, {}, 1024 + 0x78, {'b', 'a', 'd'});
  Ext2Workspace workspace;
  RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  EXPECT_EQ(workspace.entries.fileCount, 1u);
  int lines = 0;
  for (const std::string& line : observer.log) lines += line.find("checksum does not match") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST(Ext4FeatureTest, DamagedPrimaryDescriptorsAreReadFromABackupGroup) {
  struct Case {
    const char* what;
    std::vector<std::string> extraArgs;
  };
  const std::vector<Case> cases = {
      {"sparse_super: group 1", {"-g", "1024"}},
      {"sparse_super2: the groups s_backup_bgs names", {"-O", "sparse_super2", "-g", "1024"}},
  };
  for (const Case& c : cases) {
    sm::testing::TestEnvironment env;
    // The descriptor table is block 1 with 4 KiB blocks.
    const std::string fs = MakePatchedExt4(env, c.extraArgs, 4096, std::vector<uint8_t>(4096, 0));
    Ext2Workspace workspace;
    RecordingObserver observer;
    ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened) << c.what;
    EXPECT_NE(workspace.volume.layout.descriptorSector, kPartitionStart + 8) << c.what;
    EXPECT_EQ(workspace.entries.fileCount, 1u) << c.what;
  }
}

TEST(Ext4FeatureTest, AVolumeWithoutTheFiletypeFeatureTakesEntryTypesFromTheInodes) {
  sm::testing::TestEnvironment env;
  const std::string source = env.File("source");
  WriteTreeFile(source, "folder/inner/file.txt", "inner");
  WriteTreeFile(source, "top.txt", "top");
  ExtFsOptions options;
  options.extraArgs = {"-O", "^filetype"};
  options.sourceDir = source;
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  testing::MakeDiskWith(env, fs);

  Ext2Workspace workspace;
  RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  ASSERT_FALSE(workspace.volume.features.has(kIncompatFiletype));
  std::set<std::string> folders, files;
  for (const EntryNode& node : workspace.entries.FolderList())
    folders.insert(testing::EntryPath(workspace.entries, node));
  for (const EntryNode& node : workspace.entries.FileList()) files.insert(testing::EntryPath(workspace.entries, node));
  EXPECT_EQ(folders, (std::set<std::string>{"folder", "folder/inner", "lost+found"}));
  EXPECT_EQ(files, (std::set<std::string>{"folder/inner/file.txt", "top.txt"}));
}

}  // namespace
}  // namespace sm::ext2

namespace sm::ext2 {
namespace {

// A volume of more than 2^32 blocks: 17 TiB, sparse, in memory (a file system with 4 KiB blocks cannot hold a file
// that large). The data of one file is moved past block 2^32 and its extent pointed there: the block count, the
// descriptors' inode tables and the extent's start all need their high halves.
TEST(Ext4WideVolumeTest, BlockNumbersPastThirtyTwoBitsAreReadBitExact) {
  const std::string shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm) || ::access(shm.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no /dev/shm to hold a sparse 17 TiB image";
  sm::testing::TestEnvironment env;
  const std::string source = env.File("source");
  WritePatternFile(source + "/far.bin", 3 * 4096 + 100, 7);
  WriteTreeFile(source, "near.txt", "near");
  const std::string image = shm + "/salvagemeister-wide-" + std::to_string(::getpid()) + ".img";
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove(path); }
  } removeAtEnd{image};
  ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = 4096;
  options.inodeSize = 256;
  options.sizeBytes = uint64_t{17} << 40;
  options.sourceDir = source;
  options.extraArgs = {"-O", "^has_journal,^metadata_csum", "-E", "lazy_itable_init=1,nodiscard"};
  sm::testing::MakeExtFileSystem(image, options);

  // Where far.bin's inode lies ("located at block B, offset 0xO") and its data, moved to block 2^32 + 1000.
  const std::string where = sm::testing::RunDebugfs(image, {"imap /far.bin"}, false);
  const size_t at = where.find("located at block ");
  ASSERT_NE(at, std::string::npos) << where;
  const uint64_t inodeBlock = std::stoull(where.substr(at + 17));
  const uint64_t inodeOffset = std::stoull(where.substr(where.find("offset ", at) + 7), nullptr, 16);
  const uint64_t far = (uint64_t{1} << 32) + 1000;
  const std::string content = testing::FileContent(source + "/far.bin");
  sm::testing::WriteBytesAt(image, far * 4096, std::vector<uint8_t>(content.begin(), content.end()));
  // The first extent follows the 12-byte header in i_block (inode offset 40): start high at +6, low at +8.
  std::vector<uint8_t> start(6);
  storeLe16(start, 0, static_cast<uint16_t>(far >> 32));
  storeLe32(start, 2, static_cast<uint32_t>(far));
  sm::testing::WriteBytesAt(image, inodeBlock * 4096 + inodeOffset + 40 + 12 + 6, start);
  env.UseDisks({image});

  Ext2Workspace workspace;
  RecordingObserver observer;
  ASSERT_EQ(RunQuickAnalysis(workspace, sm::testing::TestDisk(0), 0, options.sizeBytes / 512, observer).result,
            OpenResult::Opened);
  EXPECT_GT(workspace.volume.layout.blocksCount, uint64_t{1} << 32);
  ASSERT_FALSE(workspace.volume.inodeTables.empty());
  EXPECT_GT(workspace.volume.inodeTables.back(), uint64_t{1} << 32) << "the last groups' tables lie past 2^32";
  const EntryNode* farNode = nullptr;
  for (const EntryNode& f : workspace.entries.FileList())
    if (f.name == "far.bin") farNode = &f;
  ASSERT_NE(farNode, nullptr);
  BlockList blocks;
  LoadBlockList(workspace.volume, farNode->inode, blocks);
  EXPECT_EQ(blocks[0], far);
  EXPECT_FALSE(blocks.damaged());
  EXPECT_TRUE(testing::ReadThroughBlockList(workspace.volume, farNode->inode, content.size()) == content);
}

}  // namespace
}  // namespace sm::ext2
