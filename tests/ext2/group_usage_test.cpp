// Tests of the skipping of inodes never used: descriptors made by mke2fs -t ext4 with and without uninit_bg and
// metadata_csum, and descriptors damaged (or recounted by e2fsck) so that they claim too much unused: the inodes
// they would hide are still found by the lost-data search.
#include "ext2/group_usage.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "ext2/lost_search.h"
#include "ext2_fixtures.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;
using sm::testing::WriteTreeFile;

// 16 groups of 16 inodes (4 KiB blocks, 1024 blocks a group, 256 inodes): the 40 files of the root folder fill
// group 0 and spill into groups 1 to 3; groups 4 to 15 are never used.
constexpr uint32_t kInodesPerGroup = 16;
constexpr uint32_t kGroups = 16;
constexpr int kFiles = 40;

std::string FileName(int i) { return "f" + std::to_string(100 + i); }

std::string MakeVolume(sm::testing::TestEnvironment& env, const std::vector<std::string>& extraArgs) {
  const std::string source = env.File("source");
  for (int i = 0; i < kFiles; ++i) WriteTreeFile(source, FileName(i), "file " + std::to_string(i));
  ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = 4096;
  options.inodeSize = 256;
  options.sizeBytes = 64 << 20;
  options.blocksPerGroup = 1024;
  options.inodeCount = kGroups * kInodesPerGroup;
  options.sourceDir = source;
  options.extraArgs = extraArgs;
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  return fs;
}

// The inode of a path, from debugfs.
uint32_t InodeOf(const std::string& fs, const std::string& path) {
  const std::string out = sm::testing::RunDebugfs(fs, {"stat " + path}, false);
  return static_cast<uint32_t>(std::stoul(out.substr(out.find("Inode: ") + 7)));
}

// The names the lost-data search gave (relinked through the root folder), and the deleted files' inodes.
struct SearchResult {
  std::set<std::string> liveNames;
  std::set<uint32_t> deletedInodes;
};

SearchResult SearchLostData(Ext2Workspace& workspace) {
  StopToken stop;
  testing::RecordingObserver observer;
  RunLostDataSearch(workspace, stop, observer);
  SearchResult result;
  for (const EntryNode& node : workspace.entries.FileList()) {
    if (node.fileType == kLostDeletedFileType)
      result.deletedInodes.insert(node.inode);
    else
      result.liveNames.insert(node.name);
  }
  return result;
}

std::set<std::string> AllFileNames() {
  std::set<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.insert(FileName(i));
  return names;
}

TEST(GroupUsageTest, DescriptorsOfMke2fsSayWhichInodesWereUsed) {
  struct Case {
    const char* what;
    std::vector<std::string> extraArgs;
    bool skips;
  };
  const std::vector<Case> cases = {
      {"metadata_csum (CRC32C), 64bit", {}, true},
      {"metadata_csum with csum_seed", {"-O", "metadata_csum_seed"}, true},
      {"uninit_bg (CRC16), 64bit", {"-O", "^metadata_csum,uninit_bg"}, true},
      {"uninit_bg (CRC16), 32-bit descriptors", {"-O", "^metadata_csum,^64bit,uninit_bg"}, true},
      {"neither: nothing skipped", {"-O", "^metadata_csum,^uninit_bg"}, false},
  };
  for (const Case& c : cases) {
    sm::testing::TestEnvironment env;
    const std::string fs = MakeVolume(env, c.extraArgs);
    const uint32_t lastFile = InodeOf(fs, "/" + FileName(kFiles - 1));
    testing::MakeDiskWith(env, fs);
    Ext2Workspace workspace;
    testing::RecordingObserver observer;
    ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened) << c.what;
    const OpenVolume& volume = workspace.volume;
    ASSERT_EQ(volume.groupInodesToRead.size(), kGroups) << c.what;
    const uint32_t lastGroup = (lastFile - 1) / kInodesPerGroup;
    ASSERT_LT(lastGroup, 4u) << c.what << ": the fixture spread its files further than meant";
    for (uint32_t group = 0; group < kGroups; ++group) {
      uint32_t expected = kInodesPerGroup;
      if (c.skips && group == lastGroup) expected = lastFile - group * kInodesPerGroup;
      if (c.skips && group > lastGroup) expected = 0;
      EXPECT_EQ(InodesToRead(volume, group), expected) << c.what << ", group " << group;
    }
    // Every file is still found, and its summary (read through the clipped inode cache) is right.
    EXPECT_EQ(workspace.entries.fileCount, static_cast<uint32_t>(kFiles)) << c.what;
    for (const EntryNode& node : workspace.entries.FileList()) EXPECT_GT(node.size, 0u) << c.what << node.name;
    EXPECT_EQ(SearchLostData(workspace).liveNames, AllFileNames()) << c.what;
  }
}

// Where group 1's 64-byte descriptor lies in the image (the table is block 1).
constexpr uint64_t kGroupOneDescriptor = 4096 + 64;

TEST(GroupUsageTest, ADescriptorClaimingTooMuchUnusedHidesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> debugfsRequests;  // run before the raw patch
    std::vector<uint8_t> itableUnusedPatch;    // written over bg_itable_unused when not empty
  };
  const std::vector<Case> cases = {
      {"bg_itable_unused raised without a new checksum", {}, {16, 0}},
      {"INODE_UNINIT on a group in use, checksum recomputed", {"set_bg 1 flags 1", "set_bg 1 checksum calc"}, {}},
      {"more unused than free, checksum recomputed", {"set_bg 1 itable_unused 16", "set_bg 1 checksum calc"}, {}},
      {"free count beyond the group, checksum recomputed",
       {"set_bg 1 free_inodes_count 17", "set_bg 1 itable_unused 17", "set_bg 1 checksum calc"},
       {}},
  };
  for (const Case& c : cases) {
    sm::testing::TestEnvironment env;
    const std::string fs = MakeVolume(env, {});
    if (!c.debugfsRequests.empty()) sm::testing::RunDebugfs(fs, c.debugfsRequests);
    if (!c.itableUnusedPatch.empty()) sm::testing::WriteBytesAt(fs, kGroupOneDescriptor + 0x1C, c.itableUnusedPatch);
    testing::MakeDiskWith(env, fs);
    Ext2Workspace workspace;
    testing::RecordingObserver observer;
    ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened) << c.what;
    EXPECT_EQ(InodesToRead(workspace.volume, 1), kInodesPerGroup) << c.what;
    EXPECT_EQ(SearchLostData(workspace).liveNames, AllFileNames()) << c.what;
  }
}

TEST(GroupUsageTest, FilesDeletedBeforeAnE2fsckRecountAreStillFound) {
  sm::testing::TestEnvironment env;
  const std::string fs = MakeVolume(env, {});
  // The last file of group 0 and the last of all: e2fsck then counts their inodes among the unused.
  const uint32_t lastOfGroupZero = kInodesPerGroup;
  const uint32_t lastOfAll = InodeOf(fs, "/" + FileName(kFiles - 1));
  std::string lastOfGroupZeroName;
  for (int i = 0; i < kFiles; ++i) {
    if (InodeOf(fs, "/" + FileName(i)) == lastOfGroupZero) lastOfGroupZeroName = FileName(i);
  }
  ASSERT_FALSE(lastOfGroupZeroName.empty());
  sm::testing::RunDebugfs(fs, {"rm /" + FileName(kFiles - 1), "rm /" + lastOfGroupZeroName});
  ASSERT_EQ(system(("/sbin/e2fsck -fy " + fs + " >/dev/null 2>&1; true").c_str()), 0);
  testing::MakeDiskWith(env, fs);
  Ext2Workspace workspace;
  testing::RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  // The descriptors now say the deleted inodes were never used ...
  const uint32_t lastGroup = (lastOfAll - 1) / kInodesPerGroup;
  ASSERT_LT(InodesToRead(workspace.volume, lastGroup), lastOfAll - lastGroup * kInodesPerGroup);
  // ... but the inodes just past the count were written once, so the scan reads those groups whole.
  EXPECT_EQ(InodesToScan(workspace.volume, lastGroup), kInodesPerGroup);
  EXPECT_EQ(InodesToScan(workspace.volume, kGroups - 1), 0u);
  const SearchResult found = SearchLostData(workspace);
  EXPECT_EQ(found.deletedInodes.count(lastOfAll), 1u);
  EXPECT_EQ(found.deletedInodes.count(lastOfGroupZero), 1u);
}

}  // namespace
}  // namespace sm::ext2
