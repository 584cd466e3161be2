// Tests of the walk on damaged images: directory loops, entries naming the root, inodes beyond the last group.
#include <gtest/gtest.h>

#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "ext2_fixtures.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

using sm::testing::ExtFsOptions;
using sm::testing::WriteTreeFile;

class DamagedImageTest : public ::testing::Test {
 protected:
  void MakeFs() {
    const std::string source = env_.File("source");
    WriteTreeFile(source, "a/b/file.txt", "file");
    WriteTreeFile(source, "a/x.txt", "x");
    ExtFsOptions options;
    options.sourceDir = source;
    fs_ = env_.File("fs.img");
    sm::testing::MakeExtFileSystem(fs_, options);
  }
  uint32_t FirstBlockOf(const std::string& path) {
    // debugfs prints its banner first; the block numbers are on the last line.
    std::string out = sm::testing::RunDebugfs(fs_, {"blocks " + path}, false);
    out = out.substr(0, out.find_last_not_of(" \n") + 1);
    return static_cast<uint32_t>(std::stoul(out.substr(out.find_last_of('\n') + 1)));
  }

  sm::testing::TestEnvironment env_;
  std::string fs_;
  Ext2Workspace workspace_;
  testing::RecordingObserver observer_;
};

TEST_F(DamagedImageTest, AFolderThatListsItsAncestorIsNotWalkedAgain) {
  MakeFs();
  // /a/b/up names /a, and /a/b/top names the root: both are folders reached a second time.
  sm::testing::RunDebugfs(fs_, {"link /a /a/b/up", "link / /a/b/top"});
  testing::MakeDiskWith(env_, fs_);
  ASSERT_EQ(testing::Analyse(workspace_, fs_, observer_), OpenResult::Opened);
  std::vector<std::string> folders;
  for (const auto& f : workspace_.entries.FolderList()) folders.push_back(testing::EntryPath(workspace_.entries, f));
  EXPECT_EQ(folders, (std::vector<std::string>{"lost+found", "a", "a/b"}));
  EXPECT_EQ(workspace_.entries.fileCount, 2u);
  EXPECT_EQ(workspace_.folderTree.itemCount(), 4u);

  // The lost-data search on the same image ends as well, and the tree stays finite.
  StopToken stop;
  RunLostDataSearch(workspace_, stop, observer_);
  EXPECT_LE(workspace_.folderTree.itemCount(), workspace_.entries.FolderList().size() + 1);
}

TEST_F(DamagedImageTest, AnEntryNamingAnInodeBeyondTheLastGroupKeepsZeroSizeAndTime) {
  MakeFs();
  // Rewrite the inode of /a/x.txt's entry in /a's directory block.
  const uint32_t block = FirstBlockOf("/a");
  std::string data = testing::FileContent(fs_);
  const size_t blockStart = size_t{block} * 1024;
  const size_t name = data.find("x.txt", blockStart);
  ASSERT_LT(name, blockStart + 1024);
  std::vector<uint8_t> inode(4);
  storeLe32(inode, 0, 999999);
  sm::testing::WriteBytesAt(fs_, name - 8, inode);
  testing::MakeDiskWith(env_, fs_);
  ASSERT_EQ(testing::Analyse(workspace_, fs_, observer_), OpenResult::Opened);
  const int64_t position = workspace_.entries.FindByInode(EntryKind::File, 999999);
  ASSERT_GE(position, 0);
  const EntryNode& x = workspace_.entries.FileList()[position];
  EXPECT_EQ(x.name, "x.txt");
  EXPECT_EQ(x.size, 0u);
  EXPECT_EQ(x.mtime, 0u);
  EXPECT_EQ(FileRow(x).columns[kColumnDate], "Error");
}

TEST_F(DamagedImageTest, DamagedDirectoryBlocksEndOnlyTheirOwnParse) {
  MakeFs();
  // rec_len 0 in the first entry of /a/b's block: /a/b yields nothing, the rest of the walk goes on.
  const uint32_t block = FirstBlockOf("/a/b");
  sm::testing::WriteBytesAt(fs_, uint64_t{block} * 1024 + 4, {0, 0});
  testing::MakeDiskWith(env_, fs_);
  ASSERT_EQ(testing::Analyse(workspace_, fs_, observer_), OpenResult::Opened);
  EXPECT_EQ(workspace_.entries.folderCount, 3u);
  EXPECT_EQ(workspace_.entries.fileCount, 1u);  // x.txt; file.txt sat behind the damaged entry
}

// A file whose own inode names a block past the volume's end (here its first direct pointer; for ext4, an extent
// of its root) is noted as damaged by the walk, which reads no block maps; the other files are not.
TEST_F(DamagedImageTest, AFileNamingABlockPastTheVolumesEndIsNotedByTheWalk) {
  struct Case {
    const char* name;
    std::string fsType;
    std::string field;  // debugfs's name of the inode field to point past the end
  };
  const Case cases[] = {{"block map", "ext2", "block[0]"}, {"extent root", "ext4", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sm::testing::TestEnvironment env;
    const std::string source = env.File("source");
    WriteTreeFile(source, "a/b/file.txt", "file");
    WriteTreeFile(source, "a/x.txt", "x");
    ExtFsOptions options;
    options.fsType = c.fsType;
    options.inodeSize = 256;
    options.sourceDir = source;
    const std::string fs = env.File("fs.img");
    sm::testing::MakeExtFileSystem(fs, options);
    const uint64_t past = 999999;  // the volume has 8192 blocks
    if (c.field.empty()) {
      // The root's first extent starts at i_block + 12 + 8 (its low half): inode /a/x.txt's record, from imap.
      const std::string where = sm::testing::RunDebugfs(fs, {"imap /a/x.txt"}, false);
      const size_t at = where.find("located at block ");
      ASSERT_NE(at, std::string::npos) << where;
      const uint64_t block = std::stoull(where.substr(at + 17));
      const uint64_t offset = std::stoull(where.substr(where.find("offset ", at) + 7), nullptr, 16);
      std::vector<uint8_t> start(4);
      storeLe32(start, 0, static_cast<uint32_t>(past));
      sm::testing::WriteBytesAt(fs, block * options.blockSize + offset + 40 + 12 + 8, start);
    } else {
      sm::testing::RunDebugfs(fs, {"sif /a/x.txt " + c.field + " " + std::to_string(past)});
    }
    testing::MakeDiskWith(env, fs);
    Ext2Workspace workspace;
    ASSERT_EQ(testing::Analyse(workspace, fs, observer_), OpenResult::Opened);
    uint32_t xInode = 0;
    for (const EntryNode& f : workspace.entries.FileList())
      if (f.name == "x.txt") xInode = f.inode;
    ASSERT_NE(xInode, 0u);
    ASSERT_EQ(workspace.damage.notes.size(), 1u);
    EXPECT_EQ(workspace.damage.notes[0].kind, DamageKind::BlockPastVolume);
    EXPECT_EQ(workspace.damage.notes[0].inode, xInode);
    EXPECT_EQ(workspace.damage.notes[0].block, past);
  }
}

TEST_F(DamagedImageTest, StoppingEarlyStillBuildsTheTreeAndShowsTheClosingMessage) {
  MakeFs();
  testing::MakeDiskWith(env_, fs_);
  // Stop as soon as the first block has been reported.
  struct StoppingObserver : testing::RecordingObserver {
    StopToken* stop = nullptr;
    void SetStatus(const std::string& text) override {
      RecordingObserver::SetStatus(text);
      if (text.starts_with("Files Found")) stop->Request();
    }
  } observer;
  DiskContext& disk = sm::testing::TestDisk(0);
  observer.stop = &disk.stop();
  ASSERT_EQ(
      RunQuickAnalysis(workspace_, disk, testing::kPartitionStart, testing::PartitionSectors(fs_), observer).result,
      OpenResult::Opened);
  EXPECT_FALSE(disk.stop().Requested());
  EXPECT_EQ(workspace_.entries.folderCount, 2u);  // the root's lost+found and a
  EXPECT_EQ(workspace_.folderTree.itemCount(), 3u);
  EXPECT_EQ(observer.events.back(), "AnalysisFinished");
}

}  // namespace
}  // namespace sm::ext2
