// Tests of the quick analysis on real ext2/ext3 images made with mke2fs -d.
#include "ext2/quick_analysis.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "ext2/lost_search.h"
#include "ext2_fixtures.h"
#include "platform/product.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;
using sm::testing::WritePatternFile;
using sm::testing::WriteTreeFile;
using testing::RecordingObserver;

struct Layout {
  const char* fsType;
  uint32_t blockSize;
  uint32_t inodeSize;
};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
  return std::string(info.param.fsType) + "_" + std::to_string(info.param.blockSize) + "_" +
         std::to_string(info.param.inodeSize);
}

// A small tree with what a walk must handle: nesting, an empty folder, empty and multi-block files (past the
// direct blocks), a long name, a FIFO and a symbolic link.
void MakeSourceTree(const std::string& root) {
  WriteTreeFile(root, "readme.txt", "hello\n");
  WriteTreeFile(root, "empty", "");
  WriteTreeFile(root, "docs/a.txt", "alpha");
  WritePatternFile(root + "/docs/big.bin", 300 * 1024 + 17, 1);
  WriteTreeFile(root, "docs/deep/deeper/leaf.txt", "leaf");
  WriteTreeFile(root, "with space/" + std::string(255, 'n'), "long name");
  std::filesystem::create_directories(root + "/emptydir");
  mkfifo((root + "/pipe").c_str(), 0644);
  symlink("readme.txt", (root + "/link").c_str());
  time_t t = 1141722300;  // 07-Mar-2006 09:05:00 UTC
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) testing::SetMtime(item.path(), t++);
  testing::SetMtime(root, t);
}

class QuickAnalysisLayoutTest : public ::testing::TestWithParam<Layout> {
 protected:
  sm::testing::TestEnvironment env_;
};

TEST_P(QuickAnalysisLayoutTest, FindsEveryFolderAndFileOfTheSourceTree) {
  const Layout layout = GetParam();
  const std::string source = env_.File("source");
  MakeSourceTree(source);
  ExtFsOptions options;
  options.fsType = layout.fsType;
  options.blockSize = layout.blockSize;
  options.inodeSize = layout.inodeSize;
  options.sizeBytes = 16 << 20;
  options.sourceDir = source;
  const std::string fs = env_.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  testing::MakeDiskWith(env_, fs);

  Ext2Workspace workspace;
  RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  EXPECT_EQ(workspace.volume.inodeSize, layout.inodeSize);
  EXPECT_EQ(workspace.volume.blockSize(), layout.blockSize);

  auto expected = testing::ExpectedTree(source);
  const EntryTree& entries = workspace.entries;
  size_t folders = 0, files = 0;
  for (const auto& [path, e] : expected) (e.isFolder ? folders : files)++;
  ++folders;  // lost+found, made by mke2fs
  EXPECT_EQ(entries.folderCount, folders);
  EXPECT_EQ(entries.fileCount, files);
  ASSERT_EQ(entries.FolderList().size(), folders);
  ASSERT_EQ(entries.FileList().size(), files);

  for (const EntryNode& folder : entries.FolderList()) {
    const std::string path = testing::EntryPath(entries, folder);
    if (path == "lost+found") continue;
    ASSERT_TRUE(expected.count(path)) << "unexpected folder " << path;
    EXPECT_TRUE(expected[path].isFolder) << path;
    EXPECT_EQ(folder.mtime, expected[path].mtime) << path;
    EXPECT_EQ(folder.size % layout.blockSize, 0u) << path;
    EXPECT_EQ(folder.fileType, 0);
  }
  for (const EntryNode& file : entries.FileList()) {
    const std::string path = testing::EntryPath(entries, file);
    ASSERT_TRUE(expected.count(path)) << "unexpected file " << path;
    EXPECT_FALSE(expected[path].isFolder) << path;
    EXPECT_EQ(file.size, expected[path].size) << path;
    EXPECT_EQ(file.mtime, expected[path].mtime) << path;
    EXPECT_EQ(file.fileType, path == "pipe" ? 5 : 1) << path;
    if (path != "pipe") {
      EXPECT_EQ(testing::ReadThroughBlockList(workspace.volume, file.inode, file.size),
                testing::FileContent(source + "/" + path))
          << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, QuickAnalysisLayoutTest,
                         ::testing::Values(Layout{"ext2", 1024, 128}, Layout{"ext2", 2048, 256},
                                           Layout{"ext2", 4096, 128}, Layout{"ext3", 1024, 256},
                                           Layout{"ext3", 2048, 128}, Layout{"ext3", 4096, 256}),
                         LayoutName);

class QuickAnalysisTest : public ::testing::Test {
 protected:
  // Makes the file system from `source` with `options` and puts it on the test disk.
  void MakeDisk(ExtFsOptions options) {
    fs_ = env_.File("fs.img");
    sm::testing::MakeExtFileSystem(fs_, options);
    disk_ = testing::MakeDiskWith(env_, fs_);
  }
  OpenResult Analyse() { return testing::Analyse(workspace_, fs_, observer_); }

  sm::testing::TestEnvironment env_;
  std::string fs_;
  std::string disk_;
  Ext2Workspace workspace_;
  RecordingObserver observer_;
};

TEST_F(QuickAnalysisTest, WalksBreadthFirstAndReportsCountsPagesAndClosingMessage) {
  const std::string source = env_.File("source");
  WriteTreeFile(source, "a/a1/a11/f", "x");
  WriteTreeFile(source, "b/b1/f", "x");
  WriteTreeFile(source, "c/f", "x");
  ExtFsOptions options;
  options.sourceDir = source;
  MakeDisk(options);
  ASSERT_EQ(Analyse(), OpenResult::Opened);

  std::vector<std::string> folderPaths;
  for (const auto& folder : workspace_.entries.FolderList())
    folderPaths.push_back(testing::EntryPath(workspace_.entries, folder));
  // Every folder of one level is found before any folder of the next (mke2fs -d adds entries in readdir order,
  // so the order within a level is whatever the source folder listed).
  auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
  EXPECT_TRUE(std::is_sorted(folderPaths.begin(), folderPaths.end(),
                             [&](const std::string& x, const std::string& y) { return depth(x) < depth(y); }));
  EXPECT_EQ(folderPaths.size(), 7u);

  EXPECT_EQ(observer_.log,
            (std::vector<std::string>{"\r\n", "No of Folders Found : ", "7", "\r\n", "No of Files Found : ", "3"}));
  EXPECT_EQ(observer_.events, (std::vector<std::string>{"ShowProgressDisplay", "WalkEnded", "EnableFolderTree",
                                                        "FolderTreeShown", "FileListFilled", "AnalysisFinished"}));
  EXPECT_EQ(observer_.statuses.back(), "Files Found 10");

  // The tree holds every folder below its parent's item, and the list the root's folders then its files.
  const FolderTreeModel& tree = workspace_.folderTree;
  EXPECT_EQ(tree.Text(tree.topItem()), "Root");
  EXPECT_EQ(tree.itemCount(), 8u);
  for (const auto& folder : workspace_.entries.FolderList()) {
    ASSERT_TRUE(tree.Contains(folder.treeItem));
    EXPECT_EQ(tree.Text(folder.treeItem), folder.name);
  }
  EXPECT_EQ(workspace_.fileList.rows.size(), 4u);  // a, b, c, lost+found
}

TEST_F(QuickAnalysisTest, EmptyVolumeHoldsOnlyLostAndFound) {
  MakeDisk(ExtFsOptions{});
  ASSERT_EQ(Analyse(), OpenResult::Opened);
  EXPECT_EQ(workspace_.entries.folderCount, 1u);
  EXPECT_EQ(workspace_.entries.fileCount, 0u);
  EXPECT_EQ(workspace_.entries.FolderList()[0].name, "lost+found");
  EXPECT_EQ(observer_.log[2], "1");
}

TEST_F(QuickAnalysisTest, OpensFromTheGroupOneBackupWhenThePrimarySuperblockIsZeroed) {
  ExtFsOptions options;
  options.blocksPerGroup = 8192;
  options.sizeBytes = 16 << 20;
  options.sourceDir = env_.File("source");
  WriteTreeFile(options.sourceDir, "kept.txt", "kept");
  MakeDisk(options);
  sm::testing::WriteBytesAt(disk_, uint64_t{testing::kPartitionStart} * 512 + 1024, std::vector<uint8_t>(1024, 0));
  ASSERT_EQ(Analyse(), OpenResult::Opened);
  // The backup of group 1 lies at partition sector 16386 = 1 × 16384 + 2.
  EXPECT_EQ(workspace_.volume.layout.superblockSector, testing::kPartitionStart + 16386);
  EXPECT_EQ(workspace_.entries.fileCount, 1u);
  // The scan reports each 8-sector step up to the one that holds the backup, then the walk begins.
  const std::string total = std::to_string(testing::PartitionSectors(fs_));
  std::vector<std::string> scanned;
  for (const auto& s : observer_.statuses)
    if (s.starts_with("Searching")) scanned.push_back(s);
  ASSERT_EQ(scanned.size(), 16384u / 8 + 1);
  EXPECT_EQ(scanned.front(), "Searching Critical Information 0/" + total);
  EXPECT_EQ(scanned.back(), "Searching Critical Information 16384/" + total);
}

}  // namespace
}  // namespace sm::ext2
