// journal_lost_search.cpp --- the lost-data search's journal step.
#include "ext2/journal_lost_search.h"

#include <array>

#include "ext2/file_list.h"
#include "ext2/journal_former_paths.h"
#include "ext2/journal_shared_blocks.h"
#include "ext2/lost_search.h"
#include "ext2/superblock.h"

namespace sm::ext2 {
namespace {

// Folders and files marked ownMapCut are left out. Every other file adds to exactly one counter,
// chosen by its state.
void Count(JournalFiles& files, const JournalRecoveredFile& file) {
  if (file.folder || file.ownMapCut) return;
  switch (file.state) {
    case JournalFileState::Whole:
      ++files.filesWhole;
      break;
    case JournalFileState::Partial:
      ++files.filesPartial;
      break;
    case JournalFileState::Overwritten:
      ++files.filesOverwritten;
      break;
  }
}

// Every deleted file of the entries that the journal brings back, recorded in `files`.
void RecoverDeletedEntries(Ext2Workspace& workspace, const VolumeJournal& journal, CurrentBlockBitmap& bitmap,
                           JournalFiles& files) {
  for (const EntryNode& node : workspace.entries.FileList()) {
    // An inode already in byInode is skipped, so an inode listed more than once is recovered only
    // once. Inodes the journal shows as folders are dropped here.
    if (node.fileType != kLostDeletedFileType || files.byInode.count(node.inode) != 0) continue;
    std::optional<JournalRecoveredFile> file = RecoverInodeFromJournal(workspace.volume, journal, bitmap, node.inode);
    if (!file || file->folder) continue;
    files.byInode.emplace(node.inode, std::move(*file));
  }
}

}  // namespace

// The order is: open the journal, recover deleted entries, place them under former folders, settle
// blocks they share, then write size and time into the entries and count them. clear() first lets
// a repeated search start empty.
void AddJournalFilesToSearch(Ext2Workspace& workspace, AnalysisObserver& observer) {
  JournalFiles& files = workspace.journalFiles;
  files.clear();
  // The search cannot be stopped, so neither can its journal step. A volume without a journal says nothing of it.
  bool told = false;
  // shown starts at −1 so that the first callback is reported even at 0%. After that, only a
  // change in the integer percent is passed on.
  int shown = -1;
  const JournalScanProgressFn progress = [&](uint32_t scanned, uint32_t total) {
    // A total of 0 reads as 100%. The 64-bit product keeps scanned × 100 from overflowing 32 bits.
    const int percent = total == 0 ? 100 : static_cast<int>(uint64_t{scanned} * 100 / total);
    if (percent == shown) return;
    shown = percent;
    told = true;
    observer.OnLostSearchStep(LostSearchStep::ReadingJournal, percent);
  };
  const VolumeJournal journal = OpenVolumeJournal(workspace.volume, nullptr, {}, progress);
  files.journalState = journal.state;
  files.unappliedTransactions = journal.unappliedTransactions;
  // Returning here, before any step message, keeps a journal-less volume silent.
  if (journal.state == VolumeJournalState::None) return;
  // If the scan never called progress, 100% is still sent so the reading step ends.
  if (!told) observer.OnLostSearchStep(LostSearchStep::ReadingJournal, 100);
  // Files are recovered only when the journal was scanned. In other states only the state and the
  // unapplied count are kept.
  if (journal.state == VolumeJournalState::Scanned) {
    observer.OnLostSearchStep(LostSearchStep::JournalFiles, 0);
    CurrentBlockBitmap bitmap(workspace.volume);
    RecoverDeletedEntries(workspace, journal, bitmap, files);
    // This needs the files from RecoverDeletedEntries. The same bitmap serves both calls.
    PlaceJournalFiles(workspace, journal, bitmap, files);
    SettleSharedBlocks(workspace.volume, workspace.entries, files);
    EntryTree& entries = workspace.entries;
    for (const auto& [inode, file] : files.byInode) {
      if (file.folder || file.ownMapCut) continue;
      const int64_t position = entries.FindByInode(EntryKind::File, inode);
      // An inode no longer among the entries is neither updated nor counted.
      if (position < 0) continue;
      entries.SetDetails(EntryKind::File, static_cast<size_t>(position), file.size, file.mtime, kLostDeletedFileType);
      Count(files, file);
    }
  }
}

// Rebuilds journalFiles for an entry tree that already exists. Unlike AddJournalFilesToSearch, it
// reports no progress, does not call PlaceJournalFiles and writes no details into the entries.
void RederiveJournalFiles(Ext2Workspace& workspace) {
  JournalFiles& files = workspace.journalFiles;
  files.clear();
  bool anyDeleted = false;
  // With no deleted-file entry, the function returns with journalFiles cleared and never touches
  // the disk.
  for (const EntryNode& node : workspace.entries.FileList()) anyDeleted |= node.fileType == kLostDeletedFileType;
  if (!anyDeleted) return;
  // A state file keeps the layout numbers, the inode size and the revision, not the feature words that say how
  // the group descriptors (and so the block bitmaps) are laid out: read them from the superblock again.
  OpenVolume volume = workspace.volume;
  // Without the disk (a state file read elsewhere) there is nothing to take them from, and nothing to say.
  std::array<uint8_t, kSectorSize> sector{};
  // Features are loaded into a copy of the volume, so workspace.volume keeps what the state file
  // gave it.
  if (!ReadVolumeSectors(volume, volume.layout.superblockSector, 1, sector)) return;
  const SuperblockFields fields = DecodeSuperblock(sector);
  // Features are loaded only from a sector that has the magic and yields a nonzero descriptor
  // size.
  if (!fields.hasMagic() || DescriptorSizeOf(fields) == 0) return;
  LoadFeatures(fields, volume);
  const VolumeJournal journal = OpenVolumeJournal(volume);
  files.journalState = journal.state;
  if (journal.state != VolumeJournalState::Scanned) return;
  CurrentBlockBitmap bitmap(volume);
  for (const EntryNode& node : workspace.entries.FileList()) {
    if (node.fileType != kLostDeletedFileType || files.byInode.count(node.inode) != 0) continue;
    std::optional<JournalRecoveredFile> file = RecoverInodeFromJournal(volume, journal, bitmap, node.inode);
    if (file && !file->folder) files.byInode.emplace(node.inode, std::move(*file));
  }
  SettleSharedBlocks(volume, workspace.entries, files);
  // Count itself skips folders and files marked ownMapCut.
  for (const auto& [inode, file] : files.byInode) Count(files, file);
}

}  // namespace sm::ext2

namespace sm::ext2 {

std::string_view JournalFileTypeText(JournalFileState state) {
  switch (state) {
    case JournalFileState::Whole:
      // A whole file falls through to the ordinary deleted-file type text.
      break;
    case JournalFileState::Partial:
      return "Deleted FILE (partial)";
    case JournalFileState::Overwritten:
      return "Deleted FILE (overwritten)";
  }
  return FileTypeText(kLostDeletedFileType);
}

void FillWorkspaceFileList(Ext2Workspace& workspace, uint32_t folderKey) {
  FillFileList(workspace.entries, folderKey, workspace.fileList);
  // Without journal files, the plain list from FillFileList stands.
  if (workspace.journalFiles.byInode.empty()) return;
  for (FileListRow& row : workspace.fileList.rows) {
    if (row.isFolder) continue;
    const int64_t position = workspace.entries.FindByInode(EntryKind::File, row.inode);
    // Only rows whose entry has the deleted-file type, and whose inode has a journal record, get a
    // state-specific type text.
    if (position < 0 || workspace.entries.FileList()[static_cast<size_t>(position)].fileType != kLostDeletedFileType)
      continue;
    if (const JournalRecoveredFile* file = workspace.journalFiles.Find(row.inode))
      row.columns[kColumnType] = JournalFileTypeText(file->state);
  }
}

}  // namespace sm::ext2
