// Tests of the list rows, the time texts, the folder tree build and the subtree totals on hand-made entry trees.
#include "ext2/file_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ext2/folder_tree.h"
#include "ext2_fixtures.h"

namespace sm::ext2 {
namespace {

// Pins the time zone to UTC before each test, so the expected date and time texts do not depend on
// the machine's zone.
class UtcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv with overwrite 1 replaces any TZ already set, and tzset makes the C library reread
    // it; without that the local-time conversion could keep the old zone.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

using FormatEntryTimeTest = UtcTest;

TEST_F(FormatEntryTimeTest, DateAndTimeTexts) {
  struct Case {
    uint32_t mtime;
    const char* date;
    const char* time;
  };
  // For example, 1141722300 gives 07-Mar-2006 09:05:00, and 2147483647 is the largest value a
  // signed 32-bit time holds. 0, 2147483648 and 4294967295 are expected to give "Error" in both
  // texts.
  const std::vector<Case> cases = {
      {1141722300, "07-Mar-2006", "09:05:00"}, {1, "01-Jan-1970", "00:00:01"}, {2147483647, "19-Jan-2038", "03:14:07"},
      {1700000000, "14-Nov-2023", "22:13:20"}, {0, "Error", "Error"},          {2147483648u, "Error", "Error"},
      {4294967295u, "Error", "Error"},
  };
  for (const Case& c : cases) {
    std::string date, time;
    FormatEntryTime(c.mtime, date, time);
    // Streaming the mtime names the failing case in the message.
    EXPECT_EQ(date, c.date) << c.mtime;
    EXPECT_EQ(time, c.time) << c.mtime;
  }
}

TEST(FileTypeTextTest, TextsByType) {
  // Types 1, 3, 4, 6, 7 and 8 have their own texts, with the capitalisation given here. The values
  // 0, 2, 5, 9 and 255 fall back to "FILE".
  const std::vector<std::pair<int, const char*>> cases = {{1, "Regular FILE"},
                                                          {3, "Character Device FILE"},
                                                          {4, "Block Device File"},
                                                          {6, "Socket File"},
                                                          {7, "Symbolic File"},
                                                          {8, "Deleted FILE"},
                                                          {0, "FILE"},
                                                          {2, "FILE"},
                                                          {5, "FILE"},
                                                          {9, "FILE"},
                                                          {255, "FILE"}};
  // The int is narrowed to uint8_t, so 255 checks the top of that type's range.
  for (const auto& [type, text] : cases) EXPECT_EQ(FileTypeText(static_cast<uint8_t>(type)), text) << type;
}

// root: f1 (file), A { a1 (file), C {} }, B {}, f2 (file); appended out of hierarchy order.
EntryTree SampleTree() {
  EntryTree t;
  // The arguments are name, inode, parent inode, mtime and size, and files add a type. C (parent
  // 20) is appended after B, away from its parent A.
  t.AppendFolderEntry("A", 20, 2, 1141722300, 1024);
  t.AppendFileEntry("f1", 30, 2, 1141722300, 5, 1);
  t.AppendFolderEntry("B", 21, 2, 0, 2048);
  t.AppendFolderEntry("C", 22, 20, 0, 1024);
  t.AppendFileEntry("a1", 31, 20, 0, 7000000000ull, 5);
  t.AppendFileEntry("f2", 32, 2, 0, 0, 8);
  t.folderCount = 3;
  t.fileCount = 3;
  return t;
}

using FillFileListTest = UtcTest;

TEST_F(FillFileListTest, FoldersFirstThenFilesEachInListOrder) {
  EntryTree entries = SampleTree();
  FolderTreeModel tree;
  testing::RecordingObserver observer;
  // The tree is built first because a folder row's last column holds the tree-item handle that the
  // build assigns.
  BuildFolderTree(entries, tree, tree.Reset("Root"), kRootInode, observer);
  FileListModel list;
  FillFileList(entries, kRootInode, list);
  ASSERT_EQ(list.rows.size(), 4u);
  // The columns are name, type, size, date, time, and then the tree handle for a folder or the
  // inode for a file. Folders come before files, and each group keeps the order in which its
  // entries were appended.
  const std::vector<std::array<std::string, 6>> expected = {
      {"A", "Folder", "1024", "07-Mar-2006", "09:05:00", std::to_string(entries.FolderList()[0].treeItem)},
      {"B", "Folder", "2048", "Error", "Error", std::to_string(entries.FolderList()[1].treeItem)},
      {"f1", "Regular FILE", "5", "07-Mar-2006", "09:05:00", "30"},
      {"f2", "Deleted FILE", "0", "Error", "Error", "32"},
  };
  for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(list.rows[r].columns, expected[r]) << r;
  EXPECT_TRUE(list.rows[0].isFolder);
  EXPECT_EQ(list.rows[0].image, kFolderRowImage);
  EXPECT_EQ(list.rows[2].image, kFileRowImage);

  // Folder 20 lists C and a1. a1's size, 7000000000, exceeds 32 bits and must appear whole, and
  // its type 5 falls back to "FILE".
  FillFileList(entries, 20, list);
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[1].columns[kColumnSize], "7000000000");
  EXPECT_EQ(list.rows[1].columns[kColumnType], "FILE");
  // B (21) has no children, so the refill must clear the rows left from listing A.
  FillFileList(entries, 21, list);
  EXPECT_TRUE(list.rows.empty());
}

TEST(BuildFolderTreeTest, InsertsDepthFirstInListOrderWithProgressAndCheckBoxes) {
  EntryTree entries = SampleTree();
  FolderTreeModel tree;
  testing::RecordingObserver observer;
  const TreeItemHandle top = tree.Reset("Root");
  BuildFolderTree(entries, tree, top, kRootInode, observer);
  const auto& rootChildren = tree.Children(top);
  ASSERT_EQ(rootChildren.size(), 2u);
  EXPECT_EQ(tree.Text(rootChildren[0]), "A");
  EXPECT_EQ(tree.Text(rootChildren[1]), "B");
  ASSERT_EQ(tree.Children(rootChildren[0]).size(), 1u);
  EXPECT_EQ(tree.Text(tree.Children(rootChildren[0])[0]), "C");
  // A is inserted, then C below it, then B: handles follow the insertion order.
  EXPECT_LT(entries.FolderList()[2].treeItem, entries.FolderList()[1].treeItem);
  // There is one report before any folder and one after each of the three, matching k*100/3
  // truncated: 0, 33, 66 and 100.
  EXPECT_EQ(observer.progress, (std::vector<int>{0, 33, 66, 100}));
  EXPECT_TRUE(tree.IsExpanded(top));
  EXPECT_EQ(tree.GetCheckState(top), CheckState::Unchecked);
  EXPECT_EQ(tree.GetCheckState(rootChildren[1]), CheckState::Unchecked);
  EXPECT_EQ(entries.FindFolderByTreeItem(rootChildren[1]), 1);

  // A rebuilt tree never reuses a handle of the old one.
  const TreeItemHandle oldA = rootChildren[0];
  const TreeItemHandle newTop = tree.Reset("Root");
  // The new top's handle lies above every handle the earlier build gave, and the old handles are
  // no longer in the tree.
  EXPECT_GT(newTop, entries.FolderList()[1].treeItem);
  EXPECT_FALSE(tree.Contains(oldA));
}

TEST(BuildFolderTreeTest, RecordsThatFormACycleAreInsertedOnceAndNotExpandedAgain) {
  EntryTree entries;
  entries.AppendFolderEntry("x", 40, 2, 0, 0);
  // Folder 40 names the root (2) as its child, so a walk from the root would return to it.
  entries.AppendFolderEntry("back-to-root", 2, 40, 0, 0);  // as a damaged state file could hold
  entries.AppendFolderEntry("y", 41, 2, 0, 0);
  entries.folderCount = 3;
  FolderTreeModel tree;
  testing::RecordingObserver observer;
  BuildFolderTree(entries, tree, tree.Reset("Root"), kRootInode, observer);
  // The expected four items are the top plus x, back-to-root and y, each inserted once.
  EXPECT_EQ(tree.itemCount(), 4u);
}

TEST(SumFolderSubtreeTest, CountsTheFilesOfTheFolderAndEveryFolderBelowIt) {
  EntryTree entries = SampleTree();
  // c1 (11 bytes) goes into C (22), which lies below A, so A's subtree holds both a1 and c1.
  entries.AppendFileEntry("c1", 33, 22, 0, 11, 1);
  FolderTreeModel tree;
  testing::RecordingObserver observer;
  const TreeItemHandle top = tree.Reset("Root");
  BuildFolderTree(entries, tree, top, kRootInode, observer);
  std::atomic<bool> stop{false};
  std::vector<uint64_t> shown;
  SubtreeTotals totals;
  SumFolderSubtree(entries, tree, entries.FolderList()[0].treeItem, true, stop, totals,
                   [&](uint64_t n) { shown.push_back(n); });
  EXPECT_EQ(totals.filesTotal, 2u);
  // 7000000000 + 11 = 7000000011, a total beyond 32 bits.
  EXPECT_EQ(totals.bytesTotal, 7000000011u);
  // The callback receives the running file count after each file: 1, then 2.
  EXPECT_EQ(shown, (std::vector<uint64_t>{1, 2}));

  // The top item stands for no record (folder 0): the root's own files are not counted, those below are.
  SubtreeTotals fromTop;
  // From the top, the root's own f1 and f2 are left out, while a1 and c1 below it are counted,
  // giving 2.
  SumFolderSubtree(entries, tree, top, true, stop, fromTop, nullptr);
  EXPECT_EQ(fromTop.filesTotal, 2u);
  SubtreeTotals otherSource;
  // With the fourth argument false, no file is counted from the top.
  SumFolderSubtree(entries, tree, top, false, stop, otherSource, nullptr);
  EXPECT_EQ(otherSource.filesTotal, 0u);
  // With the stop flag already set, the sum ends before counting anything.
  stop = true;
  SubtreeTotals stopped;
  SumFolderSubtree(entries, tree, entries.FolderList()[0].treeItem, true, stop, stopped, nullptr);
  EXPECT_EQ(stopped.filesTotal, 0u);
}

}  // namespace
}  // namespace sm::ext2
