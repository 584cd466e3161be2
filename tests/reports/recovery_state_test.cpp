// Tests of the recovery-state file: the layout byte for byte, the name rules, the two-stage load, refusals.
#include "reports/recovery_state.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ext2/ext2_fixtures.h"
#include "ext2/lost_search.h"
#include "fixtures/recording_presenter.h"
#include "fixtures/test_disks.h"
#include "platform/disk_list.h"
#include "platform/product.h"
#include "platform/write_target.h"
#include "report_fixtures.h"
#include "wizard/state_commands.h"

namespace sm::reports {
namespace {

using testing::Bytes;
using testing::FakeStateWizard;
using wizard::LoadLogToolButton;
using wizard::LoadRecoveryState;
using wizard::SaveLogToolButton;
using wizard::SaveRecoveryState;

// Gathers the eleven layout numbers in the order used by SmallState's aggregate initialiser and by
// the saved bytes, so two layouts compare in one check and a mismatch prints all of them.
std::array<uint64_t, 11> LayoutFields(const ext2::Ext2Volume& l) {
  return {l.partitionSectorCount, l.partitionStartSector, l.sectorsPerBlock, l.blocksCount,
          l.inodesCount,          l.blocksPerGroup,       l.inodesPerGroup,  l.groupCount,
          l.superblockSector,     l.sectorsPerGroup,      l.descriptorSector};
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary read, so every byte comes back unchanged, NULs and the trailer included.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Texts of a tree, depth first, each indented by its depth, so two trees compare as one string.
std::string TreeDump(const ext2::FolderTreeModel& tree) {
  std::string dump;
  // Held in a std::function so that the lambda can call itself for each child.
  std::function<void(TreeItemHandle, int)> walk = [&](TreeItemHandle item, int depth) {
    dump += std::string(depth, ' ') + tree.Text(item) + "\n";
    for (TreeItemHandle child : tree.Children(item)) walk(child, depth + 1);
  };
  walk(tree.topItem(), 0);
  return dump;
}

void ExpectSameEntries(const ext2::EntryTree& saved, const ext2::EntryTree& loaded) {
  // The counters are compared with the saved lists' sizes, so a counter the loader sets apart from
  // its lists is checked too.
  EXPECT_EQ(loaded.folderCount, saved.FolderList().size());
  EXPECT_EQ(loaded.fileCount, saved.FileList().size());
  for (auto kind : {ext2::EntryKind::Folder, ext2::EntryKind::File}) {
    const auto& a = saved.List(kind);
    const auto& b = loaded.List(kind);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i) + " '" + a[i].name + "'");
      EXPECT_EQ(b[i].name, a[i].name);
      EXPECT_EQ(b[i].inode, a[i].inode);
      EXPECT_EQ(b[i].parentInode, a[i].parentInode);
      EXPECT_EQ(b[i].mtime, a[i].mtime);
      EXPECT_EQ(b[i].size, a[i].size);
      EXPECT_EQ(b[i].fileType, a[i].fileType);
      // Checks are never saved, so every loaded entry comes back unchecked, whatever it was before
      // the save.
      EXPECT_EQ(b[i].checked, 0u);
    }
  }
}

// A folder row's ID column is the handle of its tree item, which each tree hands out afresh.
void ExpectSameRows(const ext2::FileListModel& a, const ext2::FileListModel& b) {
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (size_t i = 0; i < a.rows.size(); ++i) {
    EXPECT_EQ(a.rows[i].isFolder, b.rows[i].isFolder);
    EXPECT_EQ(a.rows[i].image, b.rows[i].image);
    // Folder rows stop before kColumnId, whose value is a tree handle that differs between trees;
    // file rows include that column.
    for (int column = 0; column < ext2::kColumnId + (a.rows[i].isFolder ? 0 : 1); ++column) {
      EXPECT_EQ(a.rows[i].columns[column], b.rows[i].columns[column]) << "row " << i << " column " << column;
    }
  }
}

class RecoveryStateFixtureTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env_;
};

// Analyse a real file system (quick, then the lost-data search), save, load on step 0 and on step 1 into fresh
// state, and everything the file carries comes back.
TEST_F(RecoveryStateFixtureTest, RoundTripAfterQuickAnalysisAndLostSearch) {
  const std::string source = env_.File("source");
  sm::testing::WriteTreeFile(source, "home/user/docs/report.txt", "quarterly\n");
  sm::testing::WriteTreeFile(source, "home/user/notes.txt", std::string(5000, 'n'));
  sm::testing::WriteTreeFile(source, "etc/passwd", "root:x:0:0\n");
  sm::testing::WriteTreeFile(source, "gone.txt", std::string(3000, 'g'));
  sm::testing::ExtFsOptions options;
  options.sourceDir = source;
  options.inodeSize = 256;
  const std::string fs = env_.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);
  // Deleting gone.txt through debugfs leaves a deleted inode, which only the lost-data search
  // turns into an entry.
  sm::testing::RunDebugfs(fs, {"rm /gone.txt"});
  // Puts the file system on a test disk so the analysis reads it as a partition.
  ext2::testing::MakeDiskWith(env_, fs);

  ext2::Ext2Workspace analysed;
  ext2::testing::RecordingObserver observer;
  ASSERT_EQ(ext2::testing::Analyse(analysed, fs, observer), ext2::OpenResult::Opened);

  PartitionList partitions;
  partitions.partitionCount = 2;
  // The first record matches the analysed partition, the second is an extra one; their tree nodes
  // 7 and 8 are not what the load gives back.
  partitions.records[0] = {ext2::testing::kPartitionStart, ext2::testing::PartitionSectors(fs), 7};
  partitions.records[1] = {900000, 4096, 8};

  // The same workspace is reused, so the second round saves the quick results together with the
  // entries the search added.
  for (bool lostSearch : {false, true}) {
    SCOPED_TRACE(lostSearch ? "after the lost-data search" : "after the quick analysis");
    if (lostSearch) {
      StopToken stop;
      ext2::RunLostDataSearch(analysed, stop, observer);
      bool deletedFileSeen = false;
      for (const auto& f : analysed.entries.FileList()) {
        // The search files a deleted entry under kDeletedFilesInode with kLostDeletedFileType; the
        // fixture must yield at least one.
        deletedFileSeen |= f.fileType == ext2::kLostDeletedFileType && f.parentInode == ext2::kDeletedFilesInode;
      }
      ASSERT_TRUE(deletedFileSeen) << "the fixture must hold a deleted file";
    }
    // A checked entry and one with an empty name; checks are not saved.
    analysed.entries.SetChecked(ext2::EntryKind::File, 0, 1);
    analysed.entries.AppendFileEntry("", 77, ext2::kRootInode, 123, 0, 1);
    // fileCount is raised by hand to stay equal to the file list's size, which ExpectSameEntries
    // checks; FillFileList then rebuilds the root's rows to include the new entry.
    ++analysed.entries.fileCount;
    ext2::FillFileList(analysed.entries, ext2::kRootInode, analysed.fileList);

    FakeStateWizard saver;
    saver.step = 2;
    saver.mode = RecoveryMode::Advanced;
    // The saver is on step 2, in Advanced mode, with disk 3; the loader must take all of these
    // from the file.
    saver.diskNumber = 3;
    saver.partitionSectors = partitions.records[0].sectorCount;
    saver.partitionStart = partitions.records[0].startSector;
    const std::string path = env_.File("round.SAV");
    ASSERT_EQ(SaveRecoveryStateFile(path, saver, partitions, analysed), SaveOutcome::Saved);

    FakeStateWizard loader;
    loader.mode = RecoveryMode::Quick;
    // The loaded volume must read through the loader's reader, not through anything stored in the
    // file.
    loader.reader = &sm::testing::TestReader(0);
    PartitionList loadedPartitions;
    ext2::Ext2Workspace loaded;
    // The loader starts on its first step, so this load restores only the partition list and moves
    // it to step 1, taking the mode from the file.
    ASSERT_EQ(LoadRecoveryStateFile(path, loader, loadedPartitions, loaded), LoadOutcome::PartitionsRestored);
    ASSERT_EQ(loader.step, 1);
    EXPECT_EQ(loader.mode, RecoveryMode::Advanced);
    EXPECT_EQ(loader.diskNumber, 3);
    EXPECT_EQ(loader.partitionSectors, saver.partitionSectors);
    EXPECT_EQ(loader.partitionStart, saver.partitionStart);
    ASSERT_EQ(loadedPartitions.partitionCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(loadedPartitions.records[i].startSector, partitions.records[i].startSector);
      EXPECT_EQ(loadedPartitions.records[i].sectorCount, partitions.records[i].sectorCount);
      // Each restored partition gets a fresh tree node, 101 and 102, in place of the saved 7 and
      // 8.
      EXPECT_EQ(loadedPartitions.records[i].treeNode, 101 + i);
    }
    EXPECT_TRUE(loaded.entries.FolderList().empty()) << "step 0 restores the partitions only";

    // Loading the same file again, now on step 1, restores the volume and entries and moves to
    // step 2.
    ASSERT_EQ(LoadRecoveryStateFile(path, loader, loadedPartitions, loaded), LoadOutcome::EntriesRestored);
    EXPECT_EQ(loader.step, 2);
    EXPECT_EQ(LayoutFields(loaded.volume.layout), LayoutFields(analysed.volume.layout));
    // The inode size of 256 comes back through the trailer.
    EXPECT_EQ(loaded.volume.inodeSize, 256u);
    EXPECT_EQ(loaded.volume.revLevel, analysed.volume.revLevel);
    EXPECT_EQ(loaded.volume.inodeTables, analysed.volume.inodeTables);
    EXPECT_EQ(loaded.volume.reader, loader.reader);
    ExpectSameEntries(analysed.entries, loaded.entries);
    ExpectSameRows(analysed.fileList, loaded.fileList);
    EXPECT_EQ(TreeDump(loaded.folderTree), TreeDump(analysed.folderTree));
  }
}

// A small state, the expected bytes spelled out field by field.
struct SmallState {
  PartitionList partitions;
  ext2::Ext2Workspace workspace;
  FakeStateWizard wizard;

  SmallState() {
    partitions.partitionCount = 2;
    partitions.records[0] = {63, 20480, 5};
    partitions.records[1] = {40000, 8192, 6};
    ext2::Ext2Volume& l = workspace.volume.layout;
    // Worked numbers: 2 groups of 8192 blocks hold the 10240 blocks; 8192 blocks × 2 sectors =
    // 16384 sectors per group; the superblock is at 63 + 2 = 65 and the descriptors at 67.
    l = {20480, 63, 2, 10240, 2560, 8192, 1280, 2, 65, 16384, 67};
    // The second group's table lies 8192 blocks after the first: 5 + 8192 = 8197.
    workspace.volume.inodeTables = {5, 8197};
    workspace.volume.inodeSize = 256;
    workspace.volume.revLevel = 1;
    workspace.entries.AppendFolderEntry("home", 12, 2, 0x11223344, 1024);
    // The size needs 33 bits; the body keeps only its low half, 5, and the trailer gives back the
    // rest.
    workspace.entries.AppendFileEntry("", 13, ext2::kDeletedFilesInode, 7, 0x1'0000'0005, 8);
    workspace.entries.AppendFileEntry("a.txt", 14, 12, 9, 5, 1);
    wizard.step = 2;
    wizard.diskModel = "ST3200";
    wizard.mode = RecoveryMode::Quick;
    wizard.diskNumber = 1;
    wizard.partitionSectors = 20480;
    wizard.partitionStart = 63;
  }

  static std::vector<uint8_t> ExpectedWithoutTrailer() {
    Bytes b;
    // The header text is 36 bytes with no length; the model text follows its four-byte length.
    b.Text("Korvane Salvagemeister Linux 2.08.04").U32(6).Text("ST3200");
    // Mode and disk number take one byte each, then come the chosen partition's sector count and
    // start.
    b.U8(1).U8(1).U32(20480).U32(63);
    // The partition count is a single byte, and tree nodes are not saved.
    b.U8(2).U32(20480).U32(63).U32(8192).U32(40000);  // sectorCount before startSector
    for (uint32_t v : {20480u, 63u, 2u, 10240u, 2560u, 8192u, 1280u, 2u, 65u, 16384u, 67u}) b.U32(v);
    // A record's length is its name's length plus 17 fixed bytes (four numbers and a type byte),
    // so "home" gives 4 + 17 = 21. The fields follow as parent, inode, size, mtime and type; a
    // folder's type byte is 0.
    b.U32(1).U32(4 + 17).Text("home").U32(2).U32(12).U32(1024).U32(0x11223344).U8(0);
    b.U32(2);
    // The nameless deleted file: length 17, parent kDeletedFilesInode, inode 13, size 5 (the low
    // half only), mtime 7, type 8.
    b.U32(17).U32(ext2::kDeletedFilesInode).U32(13).U32(5).U32(7).U8(8);
    b.U32(5 + 17).Text("a.txt").U32(12).U32(14).U32(5).U32(9).U8(1);
    // The inode-table count, then one start block per group.
    b.U32(2).U32(5).U32(8197);
    return b.data;
  }
  static std::vector<uint8_t> ExpectedTrailer() {
    Bytes b;
    // After the tag come the version, inode size 256, revision 1 and entry count 3, one folder
    // plus two files.
    b.Text("SMTRAILR").U32(1).U32(256).U32(1).U32(3).U32(0).U32(1).U32(0);  // version 1: no checksum
    return b.data;
  }
};

class RecoveryStateTest : public ::testing::Test {
 protected:
  // Saves through the file path and reads the bytes back; EXPECT rather than ASSERT lets the
  // caller still inspect whatever was written.
  std::vector<uint8_t> Saved(SmallState& s) {
    const std::string path = env_.File("small.SAV");
    EXPECT_EQ(SaveRecoveryStateFile(path, s.wizard, s.partitions, s.workspace), SaveOutcome::Saved);
    return ReadFile(path);
  }
  sm::testing::TestEnvironment env_;
};

TEST_F(RecoveryStateTest, SavedBytesFollowTheLayoutThenTheTrailer) {
  SmallState s;
  std::vector<uint8_t> expected = SmallState::ExpectedWithoutTrailer();
  const auto trailer = SmallState::ExpectedTrailer();
  // Offsets into the trailer are counted from the end of the tables.
  const size_t trailerStart = expected.size();
  expected.insert(expected.end(), trailer.begin(), trailer.end());
  expected[trailerStart + 8] = 3;  // the version this program writes: the wide numbers and features, a checksum
  Bytes wide;
  wide.U32(0).U32(0);                                      // the chosen partition's high halves
  wide.U32(2).U32(0).U32(0).U32(0).U32(0);                 // two saved partitions
  for (int i = 0; i < 5; ++i) wide.U32(0);                 // the layout's wide numbers
  wide.U32(2).U32(0).U32(0);                               // two inode tables
  wide.U32(0).U32(0).U32(0).U32(32).U32(0).U32(0).U32(0);  // features: none, 32-byte descriptors
  expected.insert(expected.end(), wide.data.begin(), wide.data.end());
  // The checksum: zlib's CRC-32 of everything after the 36-byte header text.
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, expected.data() + 36, static_cast<uInt>(expected.size() - 36)));
  // The checksum is appended low byte first.
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  EXPECT_EQ(Saved(s), expected);
}

// Every single-bit flip after the header text is refused, as damage of some kind or by the checksum; none loads
// silently with another listing. A file of trailer version 1 (without the checksum) still loads.
TEST_F(RecoveryStateTest, EveryFlippedBitIsFound) {
  SmallState source;
  const std::vector<uint8_t> good = Saved(source);
  int loaded = 0;
  // Starts at 36 because the header text is ignored on load and the checksum does not cover it.
  for (size_t byte = 36; byte < good.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bytes = good;
      bytes[byte] ^= static_cast<uint8_t>(1 << bit);
      RecoveryStateData data;
      // A flip counts as missed only if the decoder reports no damage.
      if (DecodeRecoveryState(bytes, data) == StateDamage::None) ++loaded;
    }
  }
  EXPECT_EQ(loaded, 0);

  std::vector<uint8_t> versionOne = SmallState::ExpectedWithoutTrailer();
  const auto trailer = SmallState::ExpectedTrailer();
  // A version 1 trailer ends after its fixed words, with no wide section and no checksum.
  versionOne.insert(versionOne.end(), trailer.begin(), trailer.end());
  RecoveryStateData data;
  EXPECT_EQ(DecodeRecoveryState(versionOne, data), StateDamage::None);
  EXPECT_FALSE(data.hasChecksum);
}

// Partitions past 2 TiB and volumes of 2^32 blocks and more: every wide number and the feature words come back.
TEST_F(RecoveryStateTest, WideNumbersAndFeaturesComeBackThroughTheTrailer) {
  SmallState s;
  // The start is 5 × 2^32 + 2048; without the trailer's high half it would load as 2048.
  const uint64_t start = (uint64_t{5} << 32) + 2048;
  s.partitions.records[1] = {start, (uint64_t{9} << 32) + 7, 6};
  ext2::OpenVolume& v = s.workspace.volume;
  v.layout.partitionStartSector = start;
  v.layout.partitionSectorCount = (uint64_t{9} << 32) + 7;
  v.layout.blocksCount = (uint64_t{1} << 33) + 99;
  v.layout.superblockSector = start + 2;
  v.layout.descriptorSector = start + 8;
  // Both tables lie beyond 32 bits, the second at 2^40 + 8197.
  v.inodeTables = {(uint64_t{3} << 32) + 5, (uint64_t{1} << 40) + 8197};
  v.features = {0x3c, 0x2c2, 0x46b, 64, 0, {1, 77}};
  // The wizard's chosen partition is wide too, so its high halves are checked as well.
  s.wizard.partitionSectors = v.layout.partitionSectorCount;
  s.wizard.partitionStart = start;
  RecoveryStateData data;
  ASSERT_EQ(DecodeRecoveryState(Saved(s), data), StateDamage::None);
  EXPECT_EQ(data.context.partitionStart, start);
  EXPECT_EQ(data.context.partitionSectors, v.layout.partitionSectorCount);
  ASSERT_EQ(data.partitions.size(), 2u);
  EXPECT_EQ(data.partitions[1].startSector, start);
  EXPECT_EQ(data.partitions[1].sectorCount, v.layout.partitionSectorCount);
  EXPECT_EQ(LayoutFields(data.layout), LayoutFields(v.layout));
  EXPECT_EQ(data.layout.blocksCount, v.layout.blocksCount);
  EXPECT_EQ(data.layout.superblockSector, v.layout.superblockSector);
  EXPECT_EQ(data.inodeTables, v.inodeTables);
  ASSERT_TRUE(data.hasFeatures);
  EXPECT_EQ(data.features.incompat, 0x2c2u);
  EXPECT_EQ(data.features.descriptorSize, 64u);
  // backupGroups[1] is the second member of the pair {1, 77}.
  EXPECT_EQ(data.features.backupGroups[1], 77u);
}

TEST_F(RecoveryStateTest, FileWithoutTrailerLoadsAsWrittenAndTrailerRestoresWideSizes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t inodeSize;
    uint32_t revLevel;
    uint64_t deletedSize;
  };
  std::vector<uint8_t> withJunk = SmallState::ExpectedWithoutTrailer();
  // Bytes after the tables that do not begin with the trailer tag are ignored rather than refused.
  withJunk.insert(withJunk.end(), {'x', 'y', 'z'});
  SmallState original;
  const Case cases[] = {
      {"no trailer", SmallState::ExpectedWithoutTrailer(), 128, 0, 5},
      {"other bytes after the tables", withJunk, 128, 0, 5},
      {"with trailer", Saved(original), 256, 1, 0x1'0000'0005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallState s;
    // On step 1 a load restores the entries directly.
    s.wizard.step = 1;
    ASSERT_EQ(LoadRecoveryStateBytes(c.bytes, s.wizard, s.partitions, s.workspace), LoadOutcome::EntriesRestored);
    EXPECT_EQ(s.workspace.volume.inodeSize, c.inodeSize);
    EXPECT_EQ(s.workspace.volume.revLevel, c.revLevel);
    ASSERT_EQ(s.workspace.entries.FileList().size(), 2u);
    // FileList()[0] is the nameless deleted file, the only entry whose size is over 32 bits.
    EXPECT_EQ(s.workspace.entries.FileList()[0].size, c.deletedSize);
    EXPECT_EQ(s.workspace.entries.FileList()[0].name, "");
    EXPECT_EQ(s.workspace.entries.FileList()[0].fileType, 8);
    EXPECT_EQ(s.workspace.entries.FileList()[0].parentInode, ext2::kDeletedFilesInode);
  }
}

TEST_F(RecoveryStateTest, LoadFollowsTheWizardStepAndReportsLikeAnAnalysis) {
  SmallState s;
  const std::string path = env_.File("small.SAV");
  ASSERT_EQ(SaveRecoveryStateFile(path, s.wizard, s.partitions, s.workspace), SaveOutcome::Saved);

  FakeStateWizard w;
  w.chosenFile = path;
  PartitionList partitions;
  ext2::Ext2Workspace workspace;
  // The wizard starts on step 0 here, so the first load restores partitions only.
  EXPECT_EQ(LoadRecoveryState(w, partitions, workspace), LoadOutcome::PartitionsRestored);
  // The partitions are named by index. The tree is recreated before nodes are added, and the step
  // changes before the tree is expanded.
  EXPECT_EQ(w.events, (std::vector<std::string>{"AskOpenStateFile", "RestoringPartitions", "SetDiskNumber 1",
                                                "RecreatePartitionTree", "AddPartitionNode Linux Partition 0",
                                                "AddPartitionNode Linux Partition 1", "ChangeStep 1",
                                                "ExpandPartitionTree", "PartitionsRestored"}));
  w.events.clear();
  EXPECT_EQ(LoadRecoveryState(w, partitions, workspace), LoadOutcome::EntriesRestored);
  EXPECT_EQ(w.events, (std::vector<std::string>{"AskOpenStateFile", "RecreateFolderTree", "WalkEnded",
                                                "EnableFolderTree", "FolderTreeShown", "FileListFilled"}));
  // The tree shows the saved folders under the root, the list the root's own entries, nothing checked.
  EXPECT_EQ(TreeDump(workspace.folderTree), "Root\n home\n");
  EXPECT_EQ(workspace.folderTree.GetCheckState(workspace.folderTree.topItem()), ext2::CheckState::Unchecked);
  // Only "home" has the root's inode, 2, as its parent; "a.txt" lies under home (12) and the
  // deleted file under kDeletedFilesInode.
  ASSERT_EQ(workspace.fileList.rows.size(), 1u);
  EXPECT_EQ(workspace.fileList.rows[0].columns[ext2::kColumnName], "home");

  // A file whose header text differs loads all the same.
  std::vector<uint8_t> bytes = ReadFile(path);
  // The checksum starts at byte 36, so overwriting the header text leaves it valid.
  std::fill(bytes.begin(), bytes.begin() + 36, '?');
  FakeStateWizard other;
  other.step = 1;
  EXPECT_EQ(LoadRecoveryStateBytes(bytes, other, partitions, workspace), LoadOutcome::EntriesRestored);
}

TEST_F(RecoveryStateTest, DamagedFilesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = SmallState::ExpectedWithoutTrailer();
  const size_t tablesEnd = good.size();
  SmallState source;
  std::vector<uint8_t> full = Saved(source);
  // Offsets in the layout above: model at 40, mode at 46, partitionCount at 56, volume at 73 (sectorsPerBlock at
  // 81), folderCount at 117, its first recordLength at 121, the inode-table count at tablesEnd - 12.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes, std::vector<uint8_t> base) {
    std::copy(bytes.begin(), bytes.end(), base.begin() + offset);
    return base;
  };
  // Four bytes, low byte first, as the file stores its numbers.
  auto le = [](uint32_t v) { return Bytes().U32(v).data; };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    StateDamage damage;  // the reason the decoder gives; truncations give the first field that runs short
  };
  // Record length 16 is one short of the 17 fixed bytes; patching offset 125 makes the name's
  // second byte a NUL; an inode-table count of 1 disagrees with the 2 groups; the trailer cases
  // patch the version, inode size and entry count at tablesEnd + 8, + 12 and + 20.
  std::vector<Case> cases = {
      {"model longer than the file", patched(36, le(0x7fffffff), good), StateDamage::CountExceedsFile},
      {"raw mode", patched(40 + 6, {3}, good), StateDamage::BadMode},
      {"more partitions than the list holds", patched(56, {101}, good), StateDamage::TooManyPartitions},
      {"block size 0", patched(81, le(0), good), StateDamage::BadBlockSize},
      {"folder count the file cannot hold", patched(117, le(0xffffffff), good), StateDamage::CountExceedsFile},
      {"record length 16", patched(121, le(16), good), StateDamage::BadRecordLength},
      {"record length 273", patched(121, le(273), good), StateDamage::BadRecordLength},
      {"NUL in a name", patched(125, {'h', 0}, good), StateDamage::NulInName},
      {"inode-table count differs from the group count", patched(tablesEnd - 12, le(1), good),
       StateDamage::InodeTablesDisagree},
      {"trailer version 0", patched(tablesEnd + 8, le(0), full), StateDamage::BadTrailer},
      {"trailer inode size 100", patched(tablesEnd + 12, le(100), full), StateDamage::BadTrailer},
      {"trailer entry count 2", patched(tablesEnd + 20, le(2), full), StateDamage::BadTrailer},
  };
  // Cut anywhere except exactly where a trailer-less file ends.
  for (size_t length = 0; length < full.size(); ++length) {
    // A file cut exactly at tablesEnd is a valid file without a trailer, so that length is
    // skipped; every other cut must be refused. Their damage None means only the outcome is
    // checked, not the reason.
    if (length != tablesEnd) cases.push_back({"truncated", {full.begin(), full.begin() + length}, StateDamage::None});
  }
  const auto message = wizard::LoadOutcomeMessage(LoadOutcome::Damaged);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, "The recovery information file is damaged");
  EXPECT_EQ(message->caption, kFixedTitle);
  EXPECT_EQ(message->icon, MessageIcon::Error);
  for (const Case& c : cases) {
    if (c.damage != StateDamage::None) {
      RecoveryStateData decoded;
      // Compared through the texts so that a failure shows readable reasons.
      EXPECT_EQ(StateDamageText(DecodeRecoveryState(c.bytes, decoded)), StateDamageText(c.damage)) << c.name;
    }
    for (int step : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes) on step " +
                   std::to_string(step));
      SmallState s;
      s.wizard.step = step;
      // Marks a file as checked, so a partial load, which brings entries back unchecked, would
      // show up.
      s.workspace.entries.SetChecked(ext2::EntryKind::File, 1, 1);
      ASSERT_EQ(LoadRecoveryStateBytes(c.bytes, s.wizard, s.partitions, s.workspace), LoadOutcome::Damaged);
      // A refused load raises no wizard event at all.
      EXPECT_TRUE(s.wizard.events.empty());
      // Nothing in memory changed.
      const SmallState untouched;
      EXPECT_EQ(s.wizard.step, step);
      EXPECT_EQ(s.wizard.mode, untouched.wizard.mode);
      EXPECT_EQ(s.wizard.partitionStart, untouched.wizard.partitionStart);
      EXPECT_EQ(s.partitions.partitionCount, 2u);
      // A successful load renumbers tree nodes (to 101 and 102, as above), so 6 shows the list was
      // not touched.
      EXPECT_EQ(s.partitions.records[1].treeNode, 6u);
      EXPECT_EQ(LayoutFields(s.workspace.volume.layout), LayoutFields(untouched.workspace.volume.layout));
      EXPECT_EQ(s.workspace.entries.FileList().size(), 2u);
      EXPECT_EQ(s.workspace.entries.FileList()[1].checked, 1u);
    }
  }
}

TEST(StateFileNameTest, KeepsTheNameGivenAndAddsSavOnlyWithoutAnExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"state", "state.sav"},
      {"mystate.sav", "mystate.sav"},
      {"MyState.Sav", "MyState.Sav"},
      {"state.sav1", "state.sav1"},
      {"notes.txt", "notes.txt"},
      {"mysav", "mysav.sav"},
      {".hidden", ".hidden.sav"},
      {"trailing.", "trailing..sav"},
      {"/home/me/Recovery/state", "/home/me/Recovery/state.sav"},
      {"/home/me/dir.d/x", "/home/me/dir.d/x.sav"},
  };
  // ".sav" is added only when the last path part has no extension. An extension of any kind or
  // case is kept. A leading dot (".hidden") or a trailing one ("trailing.") does not count as one,
  // and neither does a dot in a folder name ("dir.d").
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(StateFileName(chosen), saved) << chosen;
}

TEST_F(RecoveryStateTest, SaveCommandUsesTheDialogAndTheNameRules) {
  sm::testing::RecordingPresenter presenter;
  SmallState s;
  // On a case-sensitive file system another case of the name is another file, and stays untouched.
  const std::string other = env_.File("MYSTATE.SAV");
  std::ofstream(other) << "someone else's";
  s.wizard.chosenFile = env_.File("mystate.sav");
  EXPECT_EQ(SaveRecoveryState(s.wizard, s.partitions, s.workspace), SaveOutcome::Saved);
  // Larger than the 36-byte header text, so the file holds more than the header.
  EXPECT_GT(std::filesystem::file_size(env_.File("mystate.sav")), 36u);
  EXPECT_EQ(std::filesystem::file_size(other), std::string("someone else's").size());

  s.wizard.chosenFile = env_.File("state");
  EXPECT_EQ(SaveRecoveryState(s.wizard, s.partitions, s.workspace), SaveOutcome::Saved);
  EXPECT_TRUE(std::filesystem::exists(env_.File("state.sav")));
  // A name without an extension gets ".sav", and nothing is written under the bare name.
  EXPECT_FALSE(std::filesystem::exists(env_.File("state")));

  s.wizard.chosenFile.reset();
  // No chosen file stands for a cancelled dialog; no message appears.
  EXPECT_EQ(SaveRecoveryState(s.wizard, s.partitions, s.workspace), SaveOutcome::Cancelled);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(RecoveryStateTest, TheDisksBeingReadAndTargetsThatAreNoFilesAreRefusedUntouched) {
  SmallState s;
  const std::string disk = env_.File("disk.img");
  std::ofstream(disk) << std::string(4096, 'D');
  const std::string hardLink = env_.File("another-name.img");
  // The hard link and the symlink reach the same disk file under other names, and each still
  // counts as that disk.
  std::filesystem::create_hard_link(disk, hardLink);
  const std::string symlink = env_.File("link.sav");
  std::filesystem::create_symlink(disk, symlink);
  const std::string fifo = env_.File("fifo.sav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Makes the image file one of the disks being read.
  SetDiskListOverride({disk});
  struct stat before {};
  ASSERT_EQ(::stat(disk.c_str(), &before), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {disk, WriteTargetRefusalText(WriteTargetRefusal::IsADisk)},
      {hardLink, WriteTargetRefusalText(WriteTargetRefusal::IsADisk)},
      {symlink, WriteTargetRefusalText(WriteTargetRefusal::IsADisk)},
      {fifo, WriteTargetRefusalText(WriteTargetRefusal::NotARegularFile)},
      {env_.root(), WriteTargetRefusalText(WriteTargetRefusal::NotARegularFile)},
      {"/dev/null", WriteTargetRefusalText(WriteTargetRefusal::NotARegularFile)},
  };
  for (const auto& [path, text] : cases) {
    WriteTargetRefusal refusal = WriteTargetRefusal::None;
    // Each target is refused, and the refusal reason it reports picks the message.
    EXPECT_EQ(SaveRecoveryStateFile(path, s.wizard, s.partitions, s.workspace, &refusal), SaveOutcome::Refused) << path;
    const auto message = wizard::SaveOutcomeMessage(SaveOutcome::Refused, refusal);
    ASSERT_TRUE(message) << path;
    EXPECT_EQ(message->text, text) << path;
  }
  struct stat after {};
  ASSERT_EQ(::stat(disk.c_str(), &after), 0);
  // The unchanged size, modification time and contents show the disk was neither truncated nor
  // written.
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ext2::testing::FileContent(disk), std::string(4096, 'D'));
  SetDiskListOverride({});
}

TEST_F(RecoveryStateTest, FilesThatCannotBeOpenedOrWrittenAreSaid) {
  SmallState s;
  EXPECT_EQ(SaveRecoveryStateFile(env_.File("no/such/folder/X.SAV"), s.wizard, s.partitions, s.workspace),
            SaveOutcome::CannotOpen);
  {
    // A destination that fills up: writes beyond 100 bytes fail with EFBIG, as on a full disk.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ turns the over-limit write into an EFBIG failure instead of ending the
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const SaveOutcome outcome = SaveRecoveryStateFile(env_.File("full.sav"), s.wizard, s.partitions, s.workspace);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(outcome, SaveOutcome::CannotWrite);
  }
  s.wizard.step = 0;
  EXPECT_EQ(LoadRecoveryStateFile(env_.File("missing.SAV"), s.wizard, s.partitions, s.workspace),
            LoadOutcome::CannotOpen);
  // A directory cannot be opened as a state file either.
  EXPECT_EQ(LoadRecoveryStateFile(env_.root(), s.wizard, s.partitions, s.workspace), LoadOutcome::CannotOpen);
  // A failed open leaves the step where it was.
  EXPECT_EQ(s.wizard.step, 0);
  const std::pair<std::optional<MessageRequest>, const char*> messages[] = {
      {wizard::SaveOutcomeMessage(SaveOutcome::CannotOpen), "Unable to open file"},
      {wizard::SaveOutcomeMessage(SaveOutcome::CannotWrite), "Unable to write file"},
      {wizard::LoadOutcomeMessage(LoadOutcome::CannotOpen), "Unable to open file"},
  };
  for (const auto& [message, text] : messages) {
    ASSERT_TRUE(message) << text;
    EXPECT_EQ(message->text, text);
    EXPECT_EQ(message->caption, kFixedTitle);
    EXPECT_EQ(message->icon, MessageIcon::Error);
  }
}

TEST_F(RecoveryStateTest, ToolStripAndMenuRefusalsByModeAndStep) {
  using wizard::kRawToolStripRefused;
  struct Case {
    RecoveryMode mode;
    int step;
    bool saveButton;  // else the Load Log button
    const char* message;
    const char* caption;
    const char* dialog;  // the file dialog that opens instead of a message
  };
  // Save is taken only on step 2 and Load only on steps 0 and 1. Raw mode refuses both with one
  // message, and every other refusal shows a step message under kAppTitle.
  const Case cases[] = {
      {RecoveryMode::Raw, 1, true, kRawToolStripRefused, kAppTitle, nullptr},
      {RecoveryMode::Raw, 1, false, kRawToolStripRefused, kAppTitle, nullptr},
      {RecoveryMode::Quick, 2, true, nullptr, nullptr, "AskSaveStateFile"},
      {RecoveryMode::Quick, 1, true, "Go to step 2 and then use this option", kAppTitle, nullptr},
      {RecoveryMode::Advanced, 0, true, "Go to step 2 and then use this option", kAppTitle, nullptr},
      {RecoveryMode::Quick, 2, false, "Go to step 1 OR 2 and then use this option.", kAppTitle, nullptr},
      {RecoveryMode::Quick, 0, false, nullptr, nullptr, "AskOpenStateFile"},
      {RecoveryMode::Advanced, 1, false, nullptr, nullptr, "AskOpenStateFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " step " + std::to_string(c.step) +
                 (c.saveButton ? " save" : " load"));
    sm::testing::RecordingPresenter presenter;
    SmallState s;
    s.wizard.mode = c.mode;
    s.wizard.step = c.step;
    if (c.saveButton) {
      SaveLogToolButton(s.wizard, s.partitions, s.workspace);
    } else {
      LoadLogToolButton(s.wizard, s.partitions, s.workspace);
    }
    if (c.message) {
      ASSERT_EQ(presenter.shown.size(), 1u);
      EXPECT_EQ(presenter.shown[0].text, c.message);
      EXPECT_EQ(presenter.shown[0].caption, c.caption);
      EXPECT_EQ(presenter.shown[0].icon, MessageIcon::Error);
      EXPECT_TRUE(s.wizard.events.empty());
    } else {
      // When the button is allowed, the file dialog is the only wizard event.
      EXPECT_EQ(s.wizard.events, std::vector<std::string>{c.dialog});
    }
    // No button changes the step.
    EXPECT_EQ(s.wizard.step, c.step);
  }

  // The Load Log menu command in the raw mode.
  sm::testing::RecordingPresenter presenter;
  SmallState s;
  s.wizard.mode = RecoveryMode::Raw;
  // The menu command answers raw mode with its own outcome, and with a different text and caption
  // from the tool strip's.
  EXPECT_EQ(LoadRecoveryState(s.wizard, s.partitions, s.workspace), LoadOutcome::RawMode);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, "This feature can not be used while running under raw recovery");
  EXPECT_EQ(presenter.shown[0].caption, kFixedTitle);
}

}  // namespace
}  // namespace sm::reports
