// journal_lost_search.cpp --- the lost-data search's journal step.
#include "ext2/journal_lost_search.h"

#include <array>

#include "ext2/journal_former_paths.h"
#include "ext2/lost_search.h"
#include "ext2/superblock.h"

namespace sm::ext2 {
namespace {

uint8_t FileTypeOf(JournalFileState state) {
  switch (state) {
    case JournalFileState::Whole:
      return kLostDeletedFileType;
    case JournalFileState::Partial:
      return kLostPartialFileType;
    case JournalFileState::Overwritten:
      return kLostOverwrittenFileType;
  }
  return kLostDeletedFileType;
}

void Count(JournalFiles& files, const JournalRecoveredFile& file) {
  if (file.folder) return;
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
    if (!IsLostDeletedFileType(node.fileType) || files.byInode.count(node.inode) != 0) continue;
    std::optional<JournalRecoveredFile> file = RecoverInodeFromJournal(workspace.volume, journal, bitmap, node.inode);
    if (!file || file->folder) continue;
    files.byInode.emplace(node.inode, std::move(*file));
  }
}

}  // namespace

void AddJournalFilesToSearch(Ext2Workspace& workspace) {
  JournalFiles& files = workspace.journalFiles;
  files.clear();
  // The search cannot be stopped, so neither can its journal step.
  const VolumeJournal journal = OpenVolumeJournal(workspace.volume);
  files.journalState = journal.state;
  if (journal.state == VolumeJournalState::None) return;
  if (journal.state == VolumeJournalState::Scanned) {
    CurrentBlockBitmap bitmap(workspace.volume);
    RecoverDeletedEntries(workspace, journal, bitmap, files);
    PlaceJournalFiles(workspace, journal, bitmap, files);
    EntryTree& entries = workspace.entries;
    for (const auto& [inode, file] : files.byInode) {
      if (file.folder) continue;
      const int64_t position = entries.FindByInode(EntryKind::File, inode);
      if (position < 0) continue;
      entries.SetDetails(EntryKind::File, static_cast<size_t>(position), file.size, file.mtime, FileTypeOf(file.state));
      Count(files, file);
    }
  }
}

void RederiveJournalFiles(Ext2Workspace& workspace) {
  JournalFiles& files = workspace.journalFiles;
  files.clear();
  bool anyDeleted = false;
  for (const EntryNode& node : workspace.entries.FileList()) anyDeleted |= IsLostDeletedFileType(node.fileType);
  if (!anyDeleted) return;
  // A state file keeps the layout numbers, the inode size and the revision, not the feature words that say how
  // the group descriptors (and so the block bitmaps) are laid out: read them from the superblock again.
  OpenVolume volume = workspace.volume;
  std::array<uint8_t, kSectorSize> sector{};
  if (ReadVolumeSectors(volume, volume.layout.superblockSector, 1, sector)) {
    const SuperblockFields fields = DecodeSuperblock(sector);
    if (fields.hasMagic() && DescriptorSizeOf(fields) != 0) LoadFeatures(fields, volume);
  }
  const VolumeJournal journal = OpenVolumeJournal(volume);
  files.journalState = journal.state;
  if (journal.state != VolumeJournalState::Scanned) return;
  CurrentBlockBitmap bitmap(volume);
  for (const EntryNode& node : workspace.entries.FileList()) {
    if (!IsLostDeletedFileType(node.fileType) || files.byInode.count(node.inode) != 0) continue;
    std::optional<JournalRecoveredFile> file = RecoverInodeFromJournal(volume, journal, bitmap, node.inode);
    if (file && !file->folder) files.byInode.emplace(node.inode, std::move(*file));
  }
  for (const auto& [inode, file] : files.byInode) Count(files, file);
}

}  // namespace sm::ext2
