// Deleted files brought back through the journal by the lost-data search, on ext3 and ext4 images on which they
// were deleted the way a kernel deletes them.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "ext2/journal_lost_search.h"
#include "ext2/journal_volume.h"
#include "ext2/lost_search.h"
#include "ext2_fixtures.h"
#include "journal_deletion_fixture.h"
#include "journal_search_helpers.h"

namespace sm::ext2 {
namespace {

using sm::testing::KernelDeletionCase;
using sm::testing::KernelDeletionImage;
using sm::testing::RunDebugfs;

class JournalUndeleteTest : public ::testing::TestWithParam<KernelDeletionCase> {};

TEST_P(JournalUndeleteTest, EveryDeletedFileComesBackBitExactUnderItsOwnPath) {
  sm::testing::TempDir dir;
  const KernelDeletionImage fixture = sm::testing::MakeKernelDeletionImage(dir.path(), GetParam());
  JournalSearch search;
  search.Run(fixture.image);
  const Ext2Workspace& ws = search.workspace;
  const JournalFiles& files = ws.journalFiles;
  EXPECT_EQ(files.journalState, VolumeJournalState::Scanned);
  EXPECT_EQ(files.filesWhole, fixture.deleted.size());
  EXPECT_EQ(files.filesPartial, 0u);
  EXPECT_EQ(files.filesOverwritten, 0u);
  EXPECT_EQ(files.foldersRebuilt, 1u);  // home/ann/old

  const auto paths = FilesByPath(ws.entries);
  size_t bitExact = 0;
  for (const auto& [path, content] : fixture.deleted) {
    SCOPED_TRACE(path);
    const auto it = paths.find(std::string(kDeletedFilesName) + "/" + path);
    ASSERT_NE(it, paths.end()) << ::testing::PrintToString(paths);
    const EntryNode& node = *it->second;
    EXPECT_EQ(node.inode, fixture.inodes.at(path));
    EXPECT_EQ(node.fileType, kLostDeletedFileType);
    EXPECT_EQ(node.size, content.size());
    const JournalRecoveredFile* file = files.Find(node.inode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->state, JournalFileState::Whole);
    const std::string data = ReadRecovered(ws.volume, *file);
    EXPECT_EQ(data.size(), content.size());
    EXPECT_TRUE(data == content);
    bitExact += data == content;
  }
  EXPECT_EQ(bitExact, fixture.deleted.size());
  // The live file keeps its place; the mirrored folders hold nothing of their own.
  ASSERT_TRUE(paths.count(fixture.keptPath));
  EXPECT_EQ(paths.at(fixture.keptPath)->fileType, 1);
  // The deleted folder is one entry, under its former parent, and shows in the tree.
  std::set<std::string> folders;
  for (const EntryNode& f : ws.entries.FolderList()) folders.insert(testing::EntryPath(ws.entries, f));
  EXPECT_TRUE(folders.count("Deleted File(s)/home/ann/old")) << ::testing::PrintToString(folders);
  EXPECT_EQ(ws.entries.folderCount, ws.entries.FolderList().size());
  // The file list of the rebuilt folder lists its files as deleted ones.
  const int64_t old = ws.entries.FindByInode(EntryKind::Folder, fixture.inodes.at("home/ann/old"));
  ASSERT_GE(old, 0);
  FileListModel list;
  FillFileList(ws.entries, fixture.inodes.at("home/ann/old"), list);
  ASSERT_EQ(list.rows.size(), 2u);
  for (const auto& row : list.rows) EXPECT_EQ(row.columns[kColumnType], "Deleted FILE");
}

INSTANTIATE_TEST_SUITE_P(KernelDeletions, JournalUndeleteTest,
                         ::testing::Values(KernelDeletionCase{"ext3", 1024, 256, true},
                                           KernelDeletionCase{"ext3", 4096, 128, true},
                                           KernelDeletionCase{"ext3", 1024, 128, false},
                                           KernelDeletionCase{"ext4", 4096, 256, true}),
                         [](const auto& info) { return sm::testing::CaseName(info.param); });

// Blocks given to something else since the deletion are never read as the file's: a later block makes the file
// partial (zeros there), its first block makes it listed but not recoverable.
TEST(JournalUndeleteReallocationTest, TakenBlocksArePartialOrOverwritten) {
  sm::testing::TempDir dir;
  const KernelDeletionImage fixture = sm::testing::MakeKernelDeletionImage(dir.path(), {"ext3", 4096, 256, true});
  const std::vector<uint64_t>& big = fixture.dataBlocks.at("home/ann/big.bin");
  const std::vector<uint64_t>& report = fixture.dataBlocks.at("home/ann/report.odt");
  ASSERT_GT(big.size(), 20u);
  ASSERT_FALSE(report.empty());
  RunDebugfs(fixture.image, {"setb " + std::to_string(big[3]), "setb " + std::to_string(report[0])});
  JournalSearch search;
  search.Run(fixture.image);
  const Ext2Workspace& ws = search.workspace;
  EXPECT_EQ(ws.journalFiles.filesPartial, 1u);
  EXPECT_EQ(ws.journalFiles.filesOverwritten, 1u);
  const auto paths = FilesByPath(ws.entries);

  const EntryNode* bigNode = paths.at("Deleted File(s)/home/ann/big.bin");
  EXPECT_EQ(bigNode->fileType, kLostDeletedFileType);
  const JournalRecoveredFile* bigFile = ws.journalFiles.Find(bigNode->inode);
  ASSERT_NE(bigFile, nullptr);
  EXPECT_EQ(bigFile->state, JournalFileState::Partial);
  EXPECT_EQ(bigFile->blocksTakenSince, 1u);
  std::string expected = fixture.deleted.at("home/ann/big.bin");
  std::fill_n(expected.begin() + 3 * 4096, 4096, '\0');
  EXPECT_TRUE(ReadRecovered(ws.volume, *bigFile) == expected);

  const EntryNode* reportNode = paths.at("Deleted File(s)/home/ann/report.odt");
  EXPECT_EQ(ws.journalFiles.Find(reportNode->inode)->state, JournalFileState::Overwritten);
  // The list says which are not whole; the type code stays the deleted one, for the filters and the state file.
  EXPECT_EQ(reportNode->fileType, kLostDeletedFileType);
  FillWorkspaceFileList(search.workspace, reportNode->parentInode);
  std::map<std::string, std::string> types;
  for (const auto& row : ws.fileList.rows) types[row.columns[kColumnName]] = row.columns[kColumnType];
  EXPECT_EQ(types["report.odt"], "Deleted FILE (overwritten)");
  EXPECT_EQ(types["big.bin"], "Deleted FILE (partial)");
}

// A file deleted, its inode number reused by a newer file that was deleted as well: the number's newest file comes
// back, and the older name is never given to the newer bytes.
TEST(JournalUndeleteReuseTest, AReusedInodeNeverGetsTheOlderName) {
  sm::testing::TempDir dir;
  using namespace sm::testing::journal_fixture;
  const std::string image = dir.File("fs.img");
  sm::testing::ExtFsOptions options;
  options.fsType = "ext3";
  options.blockSize = 1024;
  options.inodeSize = 256;
  options.sizeBytes = 8 << 20;
  sm::testing::MakeExtFileSystem(image, options);
  const std::string first = sm::testing::PatternBytes(3000, 7);
  const std::string second = sm::testing::PatternBytes(2500, 8);
  std::ofstream(dir.File("first")) << first;
  std::ofstream(dir.File("second")) << second;
  RunDebugfs(image, {"mkdir docs", "write " + dir.File("first") + " docs/first.txt"});
  const uint32_t inode = InodeOf(image, "docs/first.txt");
  const std::string ref = "<" + std::to_string(inode) + ">";
  RunDebugfs(image, {"sif " + ref + " generation 111"});
  const uint64_t table = InodeTableBlockOf(image, inode);
  const uint64_t folder = BlocksOf(image, InodeOf(image, "docs")).at(0);
  const std::string blocks = std::to_string(table) + "," + std::to_string(folder);
  auto snapshot = [&](const std::string& name) {
    AppendBytes(dir.File(name), ReadBlock(image, table, 1024));
    AppendBytes(dir.File(name), ReadBlock(image, folder, 1024));
  };
  auto kernelDelete = [&](const std::string& path) {
    std::vector<std::string> del = {"rm " + path};
    for (const std::string& field : PointerFields()) del.push_back("sif " + ref + " " + field + " 0");
    del.insert(del.end(),
               {"sif " + ref + " size 0", "sif " + ref + " blocks 0", "zap_block -f docs -o 24 -l 1000 -p 0 0"});
    RunDebugfs(image, del);
  };
  snapshot("t1");
  kernelDelete("docs/first.txt");
  snapshot("t2");
  RunDebugfs(image, {"write " + dir.File("second") + " docs/second.txt"});
  ASSERT_EQ(InodeOf(image, "docs/second.txt"), inode);  // the number is taken again
  RunDebugfs(image, {"sif " + ref + " generation 222"});
  AppendBytes(dir.File("t3"), ReadBlock(image, table, 1024));  // the newer file's name is never journalled
  kernelDelete("docs/second.txt");
  snapshot("t4");
  RunDebugfs(image,
             {"jo", "jw -b " + blocks + " " + dir.File("t1"), "jc", "jo", "jw -b " + blocks + " " + dir.File("t2"),
              "jc", "jo", "jw -b " + std::to_string(table) + " " + dir.File("t3"), "jc", "jo",
              "jw -b " + blocks + " " + dir.File("t4"), "jc"});
  RunDebugfs(image, {"jr"});

  JournalSearch search;
  search.Run(image);
  const Ext2Workspace& ws = search.workspace;
  const auto paths = FilesByPath(ws.entries);
  // The only name journalled for the number is the older file's: the newer bytes stay unnamed.
  EXPECT_FALSE(paths.count("Deleted File(s)/docs/first.txt")) << ::testing::PrintToString(paths);
  ASSERT_TRUE(paths.count("Deleted File(s)/Inode" + std::to_string(inode))) << ::testing::PrintToString(paths);
  const JournalRecoveredFile* file = ws.journalFiles.Find(inode);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->generation, 222u);
  EXPECT_TRUE(ReadRecovered(ws.volume, *file) == second);
}

// The journal inode damaged: its map comes from the superblock's copy. An external journal is not read, and a
// volume without a journal is left as it was.
TEST(JournalVolumeTest, SuperblockCopyExternalJournalAndNoJournal) {
  sm::testing::TempDir dir;
  KernelDeletionImage fixture = sm::testing::MakeKernelDeletionImage(dir.path(), {"ext3", 1024, 128, true});
  std::vector<std::string> clear;
  for (const std::string& field : sm::testing::journal_fixture::PointerFields())
    clear.push_back("sif <8> " + field + " 0");
  RunDebugfs(fixture.image, clear);
  {
    JournalSearch search;
    search.Run(fixture.image);
    EXPECT_EQ(search.workspace.journalFiles.journalState, VolumeJournalState::Scanned);
    EXPECT_EQ(search.workspace.journalFiles.filesWhole, fixture.deleted.size());
    const VolumeJournal journal = OpenVolumeJournal(search.workspace.volume);
    EXPECT_TRUE(journal.fromSuperblockCopy);
  }
  RunDebugfs(fixture.image, {"ssv journal_dev 2049"});
  {
    JournalSearch search;
    search.Run(fixture.image);
    EXPECT_EQ(search.workspace.journalFiles.journalState, VolumeJournalState::External);
    EXPECT_EQ(search.workspace.journalFiles.filesFound(), 0u);
  }
  sm::testing::ExtFsOptions options;
  const std::string plain = dir.File("ext2.img");
  sm::testing::MakeExtFileSystem(plain, options);
  JournalSearch search;
  search.Run(plain);
  EXPECT_EQ(search.workspace.journalFiles.journalState, VolumeJournalState::None);
  EXPECT_TRUE(search.observer.steps.empty());
}

// A volume left as a crash leaves it: its journal holds committed transactions never checkpointed. The search
// says how many (what it lists is older than them) and still takes the deleted files back; a volume unmounted
// cleanly says nothing of the kind.
TEST(JournalVolumeTest, AVolumeThatNeedsRecoverySaysWhatIsNotApplied) {
  for (const bool checkpointed : {true, false}) {
    SCOPED_TRACE(checkpointed ? "checkpointed" : "needs recovery");
    sm::testing::TempDir dir;
    const KernelDeletionImage fixture =
        sm::testing::MakeKernelDeletionImage(dir.path(), {"ext3", 1024, 128, true, checkpointed});
    const bool recover = RunDebugfs(fixture.image, {"features"}, false).find("needs_recovery") != std::string::npos;
    ASSERT_EQ(recover, !checkpointed);
    JournalSearch search;
    search.Run(fixture.image);
    EXPECT_EQ(search.workspace.journalFiles.unappliedTransactions, checkpointed ? 0u : 2u);
    EXPECT_EQ(search.workspace.journalFiles.filesWhole, fixture.deleted.size());
  }
}

// While the journal is read the search says so, with how far it has come; then that it takes files back from it.
TEST(JournalVolumeTest, TheSearchTellsItsJournalSteps) {
  sm::testing::TempDir dir;
  const KernelDeletionImage fixture = sm::testing::MakeKernelDeletionImage(dir.path(), {"ext3", 1024, 128, true});
  JournalSearch search;
  search.Run(fixture.image);
  const auto& steps = search.observer.steps;
  ASSERT_GE(steps.size(), 3u);
  int last = -1;
  for (size_t k = 0; k + 1 < steps.size(); ++k) {
    EXPECT_EQ(steps[k].first, LostSearchStep::ReadingJournal);
    EXPECT_GT(steps[k].second, last);  // each told once, rising
    last = steps[k].second;
  }
  EXPECT_EQ(last, 100);
  EXPECT_EQ(steps.back(), std::make_pair(LostSearchStep::JournalFiles, 0));
}

}  // namespace
}  // namespace sm::ext2

namespace sm::ext2 {
namespace {

// Names left in the slack of live folder blocks cannot be dated: one is taken only while the journal shows the
// inode holding no other file. Here docs/x.txt's number went on to a file of another folder, deleted as well.
TEST(JournalUndeleteSlackTest, ASlackNameGoesOnlyToTheFileThatHadIt) {
  sm::testing::TempDir dir;
  using namespace sm::testing::journal_fixture;
  const std::string image = dir.File("fs.img");
  sm::testing::ExtFsOptions options;
  options.fsType = "ext3";
  options.sizeBytes = 8 << 20;
  options.inodeSize = 256;
  sm::testing::MakeExtFileSystem(image, options);
  const std::string x = sm::testing::PatternBytes(1500, 11), y = sm::testing::PatternBytes(900, 12),
                    newer = sm::testing::PatternBytes(2100, 13);
  std::ofstream(dir.File("x")) << x;
  std::ofstream(dir.File("y")) << y;
  std::ofstream(dir.File("newer")) << newer;
  RunDebugfs(image, {"mkdir docs", "mkdir other", "write " + dir.File("x") + " docs/x.txt",
                     "write " + dir.File("y") + " docs/y.txt"});
  const uint32_t xInode = InodeOf(image, "docs/x.txt"), yInode = InodeOf(image, "docs/y.txt");
  RunDebugfs(image, {"sif <" + std::to_string(xInode) + "> generation 111"});
  const uint64_t table = InodeTableBlockOf(image, xInode);
  ASSERT_EQ(table, InodeTableBlockOf(image, yInode));
  auto zeroMap = [&](uint32_t inode) {
    std::vector<std::string> requests;
    for (const std::string& field : PointerFields())
      requests.push_back("sif <" + std::to_string(inode) + "> " + field + " 0");
    requests.push_back("sif <" + std::to_string(inode) + "> size 0");
    requests.push_back("sif <" + std::to_string(inode) + "> blocks 0");
    RunDebugfs(image, requests);
  };
  AppendBytes(dir.File("t1"), ReadBlock(image, table, 1024));
  RunDebugfs(image, {"rm docs/x.txt"});  // the name stays in docs' slack
  zeroMap(xInode);
  RunDebugfs(image, {"write " + dir.File("newer") + " other/newer.bin"});
  ASSERT_EQ(InodeOf(image, "other/newer.bin"), xInode);
  RunDebugfs(image, {"sif <" + std::to_string(xInode) + "> generation 222"});
  AppendBytes(dir.File("t2"), ReadBlock(image, table, 1024));
  RunDebugfs(image, {"rm other/newer.bin", "rm docs/y.txt"});
  zeroMap(xInode);
  zeroMap(yInode);
  AppendBytes(dir.File("t3"), ReadBlock(image, table, 1024));
  const std::string block = std::to_string(table);
  RunDebugfs(image, {"jo", "jw -b " + block + " " + dir.File("t1"), "jc", "jo", "jw -b " + block + " " + dir.File("t2"),
                     "jc", "jo", "jw -b " + block + " " + dir.File("t3"), "jc"});
  RunDebugfs(image, {"jr"});

  JournalSearch search;
  search.Run(image);
  const Ext2Workspace& ws = search.workspace;
  const auto paths = FilesByPath(ws.entries);
  ASSERT_TRUE(paths.count("Deleted File(s)/docs/y.txt")) << ::testing::PrintToString(paths);
  EXPECT_TRUE(ReadRecovered(ws.volume, *ws.journalFiles.Find(yInode)) == y);
  EXPECT_FALSE(paths.count("Deleted File(s)/docs/x.txt")) << ::testing::PrintToString(paths);
  ASSERT_TRUE(paths.count("Deleted File(s)/Inode" + std::to_string(xInode))) << ::testing::PrintToString(paths);
  EXPECT_TRUE(ReadRecovered(ws.volume, *ws.journalFiles.Find(xInode)) == newer);
}

}  // namespace
}  // namespace sm::ext2

namespace sm::ext2 {
namespace {

using sm::testing::DeletedBy;
using sm::testing::ReusedBlockCase;

// What a search must make of a ReusedBlockImage.
struct ReusedBlockExpectation {
  ReusedBlockCase fixture;
  JournalFileState older;                       // the older file: cut where the newer one took its blocks
  std::optional<JournalFileState> newerRecord;  // nullopt: the newer file keeps its own map, untouched
};

class JournalSharedBlockTest : public ::testing::TestWithParam<ReusedBlockExpectation> {};

// The bitmap says free for every block of both files, yet a block the newer file held holds the newer file's data:
// it is never read as the older file's. The newer file keeps it, unless the order cannot be told.
TEST_P(JournalSharedBlockTest, TheOlderFileLosesTheBlocksTheNewerOneHeld) {
  const ReusedBlockExpectation& want = GetParam();
  sm::testing::TempDir dir;
  const sm::testing::ReusedBlockImage fixture = sm::testing::MakeReusedBlockImage(dir.path(), want.fixture);
  // The fixture did what it says: the newer file holds blocks of the older one, its first or from its second on.
  std::set<uint64_t> taken(fixture.newerBlocks.begin(), fixture.newerBlocks.end());
  ASSERT_EQ(taken.count(fixture.olderBlocks.at(0)), want.fixture.firstBlockTaken ? 1u : 0u);
  ASSERT_TRUE(taken.count(fixture.olderBlocks.at(1)) || taken.count(fixture.olderBlocks.at(0)));
  ASSERT_EQ(sm::testing::journal_fixture::InodeTableBlockOf(fixture.image, fixture.olderInode),
            sm::testing::journal_fixture::InodeTableBlockOf(fixture.image, fixture.newerInode));

  JournalSearch search;
  search.Run(fixture.image);
  const Ext2Workspace& ws = search.workspace;
  const JournalFiles& files = ws.journalFiles;

  const JournalRecoveredFile* older = files.Find(fixture.olderInode);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->state, want.older);
  EXPECT_EQ(older->ownMapCut, want.fixture.older == DeletedBy::OwnMapKept);
  size_t lost = 0;
  std::string expected = fixture.older;
  for (size_t k = 0; k < fixture.olderBlocks.size(); ++k) {
    if (!taken.count(fixture.olderBlocks[k])) continue;
    ++lost;
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(k * 1024),
              expected.begin() + static_cast<std::ptrdiff_t>(std::min(expected.size(), (k + 1) * 1024)), '\0');
  }
  EXPECT_EQ(older->blocksClaimedByNewer, lost);
  if (want.older == JournalFileState::Partial) {
    EXPECT_TRUE(ReadRecovered(ws.volume, *older) == expected);
  }

  const JournalRecoveredFile* newer = files.Find(fixture.newerInode);
  ASSERT_EQ(newer != nullptr, want.newerRecord.has_value());
  if (newer != nullptr) {
    EXPECT_EQ(newer->state, *want.newerRecord);
    if (*want.newerRecord == JournalFileState::Whole) {
      EXPECT_TRUE(ReadRecovered(ws.volume, *newer) == fixture.newer);
    }
  }
  // The counts say who lost blocks, apart from the files the journal brought back.
  const uint32_t journalLosers = (want.fixture.older == DeletedBy::Kernel) +
                                 (want.fixture.newer == DeletedBy::Kernel && newer && newer->blocksClaimedByNewer > 0);
  EXPECT_EQ(files.filesCutByNewer, journalLosers);
  EXPECT_EQ(files.otherFilesCut, (want.fixture.older == DeletedBy::OwnMapKept) +
                                     (want.fixture.newer == DeletedBy::OwnMapKept && newer != nullptr));
  // The list says so in the older file's row.
  const int64_t position = ws.entries.FindByInode(EntryKind::File, fixture.olderInode);
  ASSERT_GE(position, 0);
  FillWorkspaceFileList(search.workspace, ws.entries.FileList()[static_cast<size_t>(position)].parentInode);
  bool rowSaysSo = false;
  for (const auto& row : ws.fileList.rows)
    rowSaysSo |= row.inode == fixture.olderInode && row.columns[kColumnType] == JournalFileTypeText(want.older);
  EXPECT_TRUE(rowSaysSo);
}

INSTANTIATE_TEST_SUITE_P(
    ReusedBlocks, JournalSharedBlockTest,
    ::testing::Values(
        ReusedBlockExpectation{{"BothFromTheJournal"}, JournalFileState::Partial, JournalFileState::Whole},
        ReusedBlockExpectation{{"FirstBlockTaken", DeletedBy::Kernel, DeletedBy::Kernel, true},
                               JournalFileState::Overwritten,
                               JournalFileState::Whole},
        // Deleted in one second: the transactions still tell the order.
        ReusedBlockExpectation{{"BothFromTheJournalSameSecond", DeletedBy::Kernel, DeletedBy::Kernel, false, true},
                               JournalFileState::Partial,
                               JournalFileState::Whole},
        ReusedBlockExpectation{
            {"NewerKeepsItsOwnMap", DeletedBy::Kernel, DeletedBy::OwnMapKept}, JournalFileState::Partial, std::nullopt},
        ReusedBlockExpectation{{"OlderKeepsItsOwnMap", DeletedBy::OwnMapKept, DeletedBy::Kernel},
                               JournalFileState::Partial,
                               JournalFileState::Whole},
        // Only deletion times could tell here, and they are equal: neither file is given the blocks, and they
        // begin the newer one.
        ReusedBlockExpectation{{"OwnMapSameSecond", DeletedBy::Kernel, DeletedBy::OwnMapKept, false, true},
                               JournalFileState::Partial,
                               JournalFileState::Overwritten}),
    [](const auto& info) { return info.param.fixture.name; });

}  // namespace
}  // namespace sm::ext2

namespace sm::ext2 {
namespace {

// Inline files and symbolic links keep their bytes in the inode record: the journal's copy of the record gives
// them back, read from that copy (the inode on the volume holds nothing any more), under their own names. A
// symbolic link comes back as a file holding its target, never as a link.
using sm::testing::InRecordKind;

class JournalInRecordTest : public ::testing::TestWithParam<InRecordKind> {};

TEST_P(JournalInRecordTest, BytesKeptInTheRecordComeBackFromTheJournalsCopy) {
  sm::testing::TempDir dir;
  const sm::testing::InRecordDeletionImage fixture = sm::testing::MakeInRecordDeletionImage(dir.path(), GetParam());
  const std::string docs = RunDebugfs(fixture.image, {"stat docs"}, false);
  ASSERT_EQ(docs.find("Size of inline data") != std::string::npos, GetParam() == InRecordKind::InlineFolder) << docs;
  JournalSearch search;
  search.Run(fixture.image);
  const Ext2Workspace& ws = search.workspace;
  EXPECT_EQ(ws.journalFiles.filesWhole, fixture.deleted.size());
  const auto paths = FilesByPath(ws.entries);
  for (const auto& [path, content] : fixture.deleted) {
    SCOPED_TRACE(path);
    const auto it = paths.find(std::string(kDeletedFilesName) + "/" + path);
    ASSERT_NE(it, paths.end()) << ::testing::PrintToString(paths);
    EXPECT_EQ(it->second->size, content.size());
    const JournalRecoveredFile* file = ws.journalFiles.Find(fixture.inodes.at(path));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->state, JournalFileState::Whole);
    // Every inline file, and the short link, from the record; the long link's target is in a block of its own.
    EXPECT_EQ(file->blocks.isInline(), GetParam() != InRecordKind::SymbolicLinks || path == "docs/short");
    const std::vector<uint8_t>& bytes = file->blocks.inlineBytes();
    const std::string got =
        file->blocks.isInline() ? std::string(bytes.begin(), bytes.end()) : ReadRecovered(ws.volume, *file);
    EXPECT_EQ(got, content);
  }
}

INSTANTIATE_TEST_SUITE_P(InRecord, JournalInRecordTest,
                         ::testing::Values(InRecordKind::InlineFiles, InRecordKind::InlineFolder,
                                           InRecordKind::SymbolicLinks),
                         [](const auto& info) {
                           switch (info.param) {
                             case InRecordKind::InlineFiles:
                               return "Ext4InlineFiles";
                             case InRecordKind::InlineFolder:
                               return "Ext4InlineFolder";
                             case InRecordKind::SymbolicLinks:
                               break;
                           }
                           return "Ext3SymbolicLinks";
                         });

}  // namespace
}  // namespace sm::ext2
