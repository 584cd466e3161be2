// Tests of the lost-data search on images with files deleted and folders unlinked by debugfs.
#include "ext2/lost_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>
#include <set>

#include "ext2_fixtures.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;
using sm::testing::WriteTreeFile;

TEST(LostInodeClassTest, ByTypeBitsFirstBlockAndDeletionTime) {
  struct Case {
    uint16_t mode;
    uint32_t firstBlock;
    uint32_t dtime;
    LostInodeKind kind;
  };
  const std::vector<Case> cases = {
      {0x41ED, 100, 0, LostInodeKind::Folder},    {0x41ED, 100, 5, LostInodeKind::Folder},
      {0x41ED, 0, 0, LostInodeKind::None},        {0x81A4, 0, 0, LostInodeKind::LiveFile},
      {0x81A4, 9, 5, LostInodeKind::DeletedFile}, {0xA1FF, 0, 0, LostInodeKind::LiveFile},
      {0x2180, 0, 0, LostInodeKind::LiveFile},    {0x6180, 0, 0, LostInodeKind::LiveFile},
      {0x1180, 0, 0, LostInodeKind::LiveFile},    {0xC1ED, 0, 0, LostInodeKind::LiveFile},
      {0x0000, 0, 0, LostInodeKind::None},        {0x0000, 0, 7, LostInodeKind::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyLostInode(c.mode, c.firstBlock, c.dtime), c.kind) << c.mode;
}

class LostSearchTest : public ::testing::Test {
 protected:
  // Set, to show that the search only clears it.
  LostSearchTest() { stop_.Request(); }
  // Analyses the volume as the wizard does before the search, and returns the inode of each path.
  std::map<std::string, uint32_t> MakeAndAnalyse(const std::string& fsType, uint32_t inodeSize) {
    const std::string source = env_.File("source");
    WriteTreeFile(source, "docs/deleted.txt", "deleted but intact");
    WriteTreeFile(source, "docs/kept.txt", "kept");
    WriteTreeFile(source, "gone/sub/inner.txt", "inner");
    mkfifo((source + "/pipe").c_str(), 0644);
    mknod((source + "/tty").c_str(), S_IFCHR | 0600, makedev(4, 1));
    symlink("docs/kept.txt", (source + "/link").c_str());
    ExtFsOptions options;
    options.fsType = fsType;
    options.inodeSize = inodeSize;
    options.sizeBytes = 16 << 20;
    options.sourceDir = source;
    fs_ = env_.File("fs.img");
    sm::testing::MakeExtFileSystem(fs_, options);
    std::map<std::string, uint32_t> inodes;
    for (const char* path : {"docs", "docs/deleted.txt", "docs/kept.txt", "gone", "gone/sub", "link", "tty", "pipe"}) {
      std::string out = sm::testing::RunDebugfs(fs_, {std::string("stat /") + path}, false);
      inodes[path] = static_cast<uint32_t>(std::stoul(out.substr(out.find("Inode: ") + 7)));
    }
    sm::testing::RunDebugfs(fs_, {"rm /docs/deleted.txt", "unlink /gone"});
    testing::MakeDiskWith(env_, fs_);
    testing::RecordingObserver quick;
    EXPECT_EQ(testing::Analyse(workspace_, fs_, quick), OpenResult::Opened);
    return inodes;
  }
  const EntryNode* Find(EntryKind kind, uint32_t inode) {
    const int64_t position = workspace_.entries.FindByInode(kind, inode);
    return position < 0 ? nullptr : &workspace_.entries.List(kind)[position];
  }

  sm::testing::TestEnvironment env_;
  std::string fs_;
  Ext2Workspace workspace_;
  testing::RecordingObserver observer_;
  StopToken stop_;
};

TEST_F(LostSearchTest, DeletedFilesLostFoldersAndRelinkedNames) {
  auto inodes = MakeAndAnalyse("ext2", 128);
  RunLostDataSearch(workspace_, stop_, observer_);
  const EntryTree& entries = workspace_.entries;

  const EntryNode* deleted = Find(EntryKind::File, inodes["docs/deleted.txt"]);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->name, "Inode" + std::to_string(inodes["docs/deleted.txt"]));
  EXPECT_EQ(deleted->parentInode, kDeletedFilesInode);
  EXPECT_EQ(deleted->fileType, 8);
  // ext2 leaves the block pointers of a deleted inode in place, so its data still reads back.
  EXPECT_EQ(testing::ReadThroughBlockList(workspace_.volume, deleted->inode, deleted->size), "deleted but intact");

  const EntryNode* kept = Find(EntryKind::File, inodes["docs/kept.txt"]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "kept.txt");
  EXPECT_EQ(kept->parentInode, inodes["docs"]);
  EXPECT_EQ(kept->fileType, 1);

  // The unlinked folder stays at the root under its inode number; what it holds keeps its names.
  const EntryNode* gone = Find(EntryKind::Folder, inodes["gone"]);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->name, "Inode" + std::to_string(inodes["gone"]));
  EXPECT_EQ(gone->parentInode, kRootInode);
  const EntryNode* sub = Find(EntryKind::Folder, inodes["gone/sub"]);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->name, "sub");
  EXPECT_EQ(sub->parentInode, inodes["gone"]);

  // Symbolic links, devices and FIFOs are all listed, all as regular files.
  for (const char* path : {"link", "tty", "pipe"}) {
    const EntryNode* node = Find(EntryKind::File, inodes[path]);
    ASSERT_NE(node, nullptr) << path;
    EXPECT_EQ(node->name, path);
    EXPECT_EQ(node->fileType, 1) << path;
  }
  EXPECT_EQ(Find(EntryKind::Folder, 11), nullptr);  // lost+found

  ASSERT_FALSE(entries.FolderList().empty());
  const EntryNode& last = entries.FolderList().back();
  EXPECT_EQ(last.name, "Deleted File(s)");
  EXPECT_EQ(last.inode, kDeletedFilesInode);
  EXPECT_EQ(last.parentInode, kRootInode);
  EXPECT_EQ(entries.folderCount, entries.FolderList().size());
  EXPECT_EQ(entries.fileCount, entries.FileList().size());
  EXPECT_EQ(entries.folderCount, 4u);  // docs, gone, sub, Deleted File(s)
  EXPECT_EQ(entries.fileCount, 6u);

  // The deleted-files folder lists its file; its own row shows "Error" for its zero time.
  FileListModel list;
  FillFileList(entries, kDeletedFilesInode, list);
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].columns[kColumnType], "Deleted FILE");
  FillFileList(entries, kRootInode, list);
  ASSERT_FALSE(list.rows.empty());
  bool sawDeletedFolder = false;
  for (const auto& row : list.rows) {
    if (row.columns[kColumnName] != "Deleted File(s)") continue;
    sawDeletedFolder = true;
    EXPECT_EQ(row.columns[kColumnDate], "Error");
    EXPECT_EQ(row.columns[kColumnTime], "Error");
  }
  EXPECT_TRUE(sawDeletedFolder);

  // Status texts: every inode in turn, then the two phase lines; no stop, no message.
  const uint32_t scanned = workspace_.volume.layout.groupCount * workspace_.volume.layout.inodesPerGroup;
  ASSERT_EQ(observer_.statuses.size(), scanned + 2);
  EXPECT_EQ(observer_.statuses[0], "Inode Number 1");
  EXPECT_EQ(observer_.statuses[scanned - 1], "Inode Number " + std::to_string(scanned));
  EXPECT_EQ(observer_.statuses[scanned], "Analyzing Data ( Phase 1/2 ) ....");
  EXPECT_EQ(observer_.statuses[scanned + 1], "Analyzing Data ( Phase 1/2 )....");
  EXPECT_EQ(observer_.events,
            (std::vector<std::string>{"LostSearchLinked", "EnableFolderTree", "FolderTreeShown", "FileListFilled"}));
  EXPECT_FALSE(stop_.Requested());
  EXPECT_EQ(observer_.log,
            (std::vector<std::string>{"\r\n", "No of Folders Found : ", "4", "\r\n", "No of Files Found : ", "6"}));
  // The tree shows the lost folder with its contents and the deleted-files folder at the root.
  const FolderTreeModel& tree = workspace_.folderTree;
  EXPECT_EQ(tree.Children(tree.topItem()).size(), 3u);
  EXPECT_EQ(tree.Parent(sub->treeItem), gone->treeItem);
}

TEST_F(LostSearchTest, WorksOnExt3WithLargeInodes) {
  auto inodes = MakeAndAnalyse("ext3", 256);
  ASSERT_EQ(workspace_.volume.inodeSize, 256u);
  RunLostDataSearch(workspace_, stop_, observer_);
  const EntryNode* deleted = Find(EntryKind::File, inodes["docs/deleted.txt"]);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->fileType, 8);
  EXPECT_EQ(deleted->parentInode, kDeletedFilesInode);
  const EntryNode* kept = Find(EntryKind::File, inodes["docs/kept.txt"]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "kept.txt");
  // The journal (inode 8) and the other reserved inodes are never listed.
  for (const auto& file : workspace_.entries.FileList()) EXPECT_GE(file.inode, 12u);
}

// Every name of a file is an entry after the search, and a folder that a damaged entry links back to one of its
// own ancestors keeps its place: nothing drops out of the tree.
TEST(LostSearchLinksTest, HardLinksKeepEveryNameAndALoopBackToAnAncestorIsNotFollowed) {
  sm::testing::TestEnvironment env;
  const std::string source = env.File("source");
  WriteTreeFile(source, "a/b/report.txt", "figures");
  WriteTreeFile(source, "other/readme.txt", "readme");
  ExtFsOptions options;
  options.sourceDir = source;
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  // A second name for report.txt in /other, and /a/b/up naming /a again.
  sm::testing::RunDebugfs(fs, {"ln /a/b/report.txt /other/copy.txt", "ln /a /a/b/up"});
  testing::MakeDiskWith(env, fs);
  Ext2Workspace workspace;
  testing::RecordingObserver observer;
  ASSERT_EQ(testing::Analyse(workspace, fs, observer), OpenResult::Opened);
  StopToken stop;
  RunLostDataSearch(workspace, stop, observer);

  std::set<std::string> paths;
  for (const EntryNode& f : workspace.entries.FileList()) paths.insert(testing::EntryPath(workspace.entries, f));
  EXPECT_TRUE(paths.count("a/b/report.txt")) << ::testing::PrintToString(paths);
  EXPECT_TRUE(paths.count("other/copy.txt")) << ::testing::PrintToString(paths);
  EXPECT_TRUE(paths.count("other/readme.txt")) << ::testing::PrintToString(paths);
  std::set<std::string> folders;
  for (const EntryNode& f : workspace.entries.FolderList()) folders.insert(testing::EntryPath(workspace.entries, f));
  EXPECT_TRUE(folders.count("a")) << ::testing::PrintToString(folders);
  EXPECT_TRUE(folders.count("a/b")) << ::testing::PrintToString(folders);
  // The tree shows them: Root, a, b below it, and the other folders.
  EXPECT_GE(workspace.folderTree.itemCount(), 4u);
}

TEST_F(LostSearchTest, Ext4DeletedFilesAndLostFoldersAreFoundAsOnExt2) {
  auto inodes = MakeAndAnalyse("ext4", 256);
  RunLostDataSearch(workspace_, stop_, observer_);
  const EntryNode* deleted = Find(EntryKind::File, inodes["docs/deleted.txt"]);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->parentInode, kDeletedFilesInode);
  EXPECT_EQ(deleted->fileType, 8);
  // Whatever the deletion left of its extent tree is read as such: the data, or nothing, never other blocks.
  const std::string data = testing::ReadThroughBlockList(workspace_.volume, deleted->inode, deleted->size);
  EXPECT_TRUE(data == "deleted but intact" || data.find_first_not_of('\0') == std::string::npos) << data;
  const EntryNode* kept = Find(EntryKind::File, inodes["docs/kept.txt"]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "kept.txt");
  EXPECT_EQ(kept->parentInode, inodes["docs"]);
  EXPECT_EQ(testing::ReadThroughBlockList(workspace_.volume, kept->inode, kept->size), "kept");
  const EntryNode* gone = Find(EntryKind::Folder, inodes["gone"]);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->parentInode, kRootInode);
  const EntryNode* sub = Find(EntryKind::Folder, inodes["gone/sub"]);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->name, "sub");
  EXPECT_EQ(sub->parentInode, inodes["gone"]);
}

}  // namespace
}  // namespace sm::ext2
