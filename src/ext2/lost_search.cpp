// lost_search.cpp --- the lost-data search: every inode of the volume, then names and parents from the folders.
#include "ext2/lost_search.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/directory_parser.h"
#include "ext2/group_usage.h"
#include "ext2/inline_data.h"
#include "ext2/inode.h"
#include "ext2/journal_lost_search.h"
#include "ext2/quick_analysis.h"

namespace sm::ext2 {
namespace {

// Phase 1 reads each inode table in pieces of this many sectors rather than one block at a time.
constexpr uint32_t kTablePieceSectors = 256;

void ScanInodeTables(Ext2Workspace& workspace, AnalysisObserver& observer) {
  const OpenVolume& volume = workspace.volume;
  const Ext2Volume& layout = volume.layout;
  EntryTree& entries = workspace.entries;
  std::vector<uint8_t> piece(static_cast<size_t>(kTablePieceSectors) * kSectorSize);
  const uint32_t inodesPerPiece = kTablePieceSectors * kSectorSize / volume.inodeSize;
  const size_t groups = std::min<size_t>(layout.groupCount, volume.inodeTables.size());
  for (size_t group = 0; group < groups; ++group) {
    const uint64_t tableSector = volume.BlockSector(volume.inodeTables[group]);
    // Inodes past the ones the group's descriptor says were ever used were never written: not read.
    const uint32_t toRead = InodesToScan(volume, group);
    if (group + 1 < groups) WillReadInodeTable(volume, group + 1);
    uint64_t inodeNumber = uint64_t{group} * layout.inodesPerGroup + 1;
    for (uint32_t first = 0; first < toRead; first += inodesPerPiece) {
      const uint32_t count = std::min(inodesPerPiece, toRead - first);
      const uint64_t firstByte = uint64_t{first} * volume.inodeSize;
      const auto sectors = static_cast<uint32_t>((uint64_t{count} * volume.inodeSize + kSectorSize - 1) / kSectorSize);
      ReadVolumeSectors(volume, tableSector + firstByte / kSectorSize, sectors, piece);
      for (uint32_t i = 0; i < count; ++i, ++inodeNumber) {
        const size_t offset = static_cast<size_t>(i) * volume.inodeSize;
        const InodeFields inode =
            DecodeInode(std::span<const uint8_t, kMinInodeSize>(piece.data() + offset, kMinInodeSize));
        const auto n = static_cast<uint32_t>(inodeNumber);
        const LostInodeKind kind = ClassifyLostInode(inode.mode, inode.block[0], inode.dtime);
        if (n >= kFirstListedInode && kind != LostInodeKind::None) {
          const std::string name = "Inode" + std::to_string(n);
          const uint64_t size = InodeByteSize(inode, volume);
          if (kind == LostInodeKind::Folder) {
            entries.AppendFolderEntry(name, n, kRootInode, inode.mtime, size);
            ++entries.folderCount;
          } else {
            const bool deleted = kind == LostInodeKind::DeletedFile;
            entries.AppendFileEntry(name, n, deleted ? kDeletedFilesInode : kRootInode, inode.mtime, size,
                                    deleted ? kLostDeletedFileType : kLostLiveFileType);
            ++entries.fileCount;
          }
        }
        observer.SetProgress(static_cast<int>(std::min<uint64_t>(inodeNumber * 100 / layout.inodesCount, 99)));
        observer.SetStatus("Inode Number " + std::to_string(inodeNumber));
      }
    }
  }
}

}  // namespace

LostInodeKind ClassifyLostInode(uint16_t mode, uint32_t firstBlock, uint32_t dtime) {
  const uint32_t type = mode & kInodeTypeMask;
  if (type == kInodeTypeFolder) return firstBlock != 0 ? LostInodeKind::Folder : LostInodeKind::None;
  // Regular files, symbolic links, sockets, devices and FIFOs all share one of these bits.
  if ((type & (0x8000 | 0x2000 | 0x1000)) != 0) {
    return dtime != 0 ? LostInodeKind::DeletedFile : LostInodeKind::LiveFile;
  }
  return LostInodeKind::None;
}

namespace {

// True when `candidate` is `folder` or lies below it, following the parents linked so far. The walk is bounded
// by the number of folders, so parents that already form a loop cannot keep it going.
bool IsSelfOrBelow(const EntryTree& entries, uint32_t folder, uint32_t candidate) {
  uint32_t current = candidate;
  for (size_t steps = 0; steps <= entries.FolderList().size(); ++steps) {
    if (current == folder) return true;
    if (current == kRootInode) return false;
    const int64_t position = entries.FindByInode(EntryKind::Folder, current);
    if (position < 0) return false;
    current = entries.FolderList()[static_cast<size_t>(position)].parentInode;
  }
  return true;
}

}  // namespace

void RelinkDirectory(Ext2Workspace& workspace, uint32_t folderInode, RelinkState& state) {
  EntryTree& entries = workspace.entries;
  BlockList blocks;
  LoadBlockList(workspace.volume, folderInode, blocks);
  std::vector<uint8_t> block(workspace.volume.blockSize());
  const bool typedEntries = workspace.volume.features.has(kIncompatFiletype);
  auto onEntry = [&](const DirectoryEntry& entry) {
    if (entry.name == "." || entry.name == "..") return;
    uint8_t fileType = entry.fileType;
    if (!typedEntries) {
      const auto inode = ReadInode(workspace.volume, entry.inode);
      fileType = inode ? EntryTypeFromMode(inode->mode) : 0;
    }
    const EntryKind kind = fileType == kDirEntryFolder ? EntryKind::Folder : EntryKind::File;
    const int64_t position = entries.FindByInode(kind, entry.inode);
    if (position < 0) return;
    if (kind == EntryKind::Folder) {
      // A folder has one parent: the first entry that names it stands, and an entry that would put a folder
      // below itself (a damaged link back to an ancestor) is not followed, or the whole loop would drop out of
      // the tree.
      if (state.linkedFolders.count(entry.inode) != 0 || IsSelfOrBelow(entries, entry.inode, folderInode)) return;
      state.linkedFolders.insert(entry.inode);
      entries.Relink(kind, static_cast<size_t>(position), folderInode, entry.name);
      return;
    }
    // Every name of a file is an entry: a second name (a hard link) gets a record of its own.
    if (state.linkedFiles.insert(entry.inode).second) {
      entries.Relink(kind, static_cast<size_t>(position), folderInode, entry.name);
      return;
    }
    const EntryNode file = entries.FileList()[static_cast<size_t>(position)];
    entries.AppendFileEntry(entry.name, file.inode, folderInode, file.mtime, file.size, file.fileType);
    ++entries.fileCount;
  };
  if (blocks.isInline()) {
    ParseInlineDirectory(blocks.inlineBytes(), nullptr, onEntry);
    return;
  }
  for (const BlockList::Run& run : blocks.runs()) {
    if (run.firstBlock == 0) return;
    for (uint32_t i = 0; i < run.count; ++i) {
      ReadVolumeBlocks(workspace.volume, uint64_t{run.firstBlock} + i, 1, block);
      ParseDirectoryBlock(block, nullptr, onEntry);
    }
  }
}

void RunLostDataSearch(Ext2Workspace& workspace, StopToken& stop, AnalysisObserver& observer) {
  EntryTree& entries = workspace.entries;
  entries.ResetEntryTree();
  ScanInodeTables(workspace, observer);

  observer.SetStatus("Analyzing Data ( Phase 1/2 ) ....");
  RelinkState state;
  RelinkDirectory(workspace, kRootInode, state);
  observer.SetProgress(0);
  const size_t folders = entries.FolderList().size();
  for (size_t k = 1; k <= folders; ++k) {
    RelinkDirectory(workspace, entries.FolderList()[k - 1].inode, state);
    observer.SetProgress(static_cast<int>(k * 100 / std::max<uint64_t>(entries.folderCount, 1)));
  }

  stop.Clear();
  observer.OnLostSearchLinked();
  entries.AppendFolderEntry(kDeletedFilesName, kDeletedFilesInode, kRootInode, 0, 0);
  ++entries.folderCount;
  AddJournalFilesToSearch(workspace, observer);
  observer.SetStatus("Analyzing Data ( Phase 1/2 )....");
  observer.SetProgress(0);
  ShowFolderTreeAndRoot(workspace, observer);
  AppendCountsToLog(entries, observer);
  if (workspace.journalFiles.journalState != VolumeJournalState::None)
    observer.OnJournalFilesFound(workspace.journalFiles);
}

}  // namespace sm::ext2
