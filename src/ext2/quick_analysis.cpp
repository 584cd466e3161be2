// quick_analysis.cpp --- the analysis worker: open the volume, walk the live directories, build tree and list.
#include "ext2/quick_analysis.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ext2/directory_parser.h"
#include "ext2/inline_data.h"
#include "ext2/journal_lost_search.h"
#include "platform/product.h"

namespace sm::ext2 {

// Each entry the parser reports passes through onEntry. Folders appended here are read later by
// RunQuickAnalysis's loop over FolderList, so this function reads only one folder. The block
// buffer is reused for every block.
void ParseDirectory(Ext2Workspace& workspace, uint32_t folderInode, const BlockList& blocks, InodeReader& inodes,
                    std::unordered_set<uint32_t>& foldersSeen, const StopToken& stop, AnalysisObserver& observer) {
  OpenVolume& volume = workspace.volume;
  EntryTree& entries = workspace.entries;
  std::vector<uint8_t> block(volume.blockSize());
  // Without this feature, every entry costs an inode read just to learn its type.
  const bool typedEntries = volume.features.has(kIncompatFiletype);
  auto onEntry = [&](const DirectoryEntry& read) {
    DirectoryEntry typed;
    if (!typedEntries) {
      // Without the filetype feature the byte after name_len means nothing: the type is the inode's.
      if (read.name == "." || read.name == "..") return;
      typed = read;
      const auto inode = inodes.Read(read.inode);
      // An inode that cannot be read gets type 0, so its entry still goes through the checks
      // below.
      typed.fileType = inode ? EntryTypeFromMode(inode->mode) : 0;
    }
    const DirectoryEntry& entry = typedEntries ? read : typed;
    if (entry.fileType == kDirEntryFolder) {
      if (entry.name == "." || entry.name == "..") return;
      // insert() returns false for an inode already recorded. A folder named twice, or the root
      // (seeded in RunQuickAnalysis), is therefore recorded and walked only once.
      if (!foldersSeen.insert(entry.inode).second) return;
      uint32_t mtime = 0;
      uint64_t size = 0;
      inodes.ReadSummary(entry.inode, mtime, size);
      entries.AppendFolderEntry(entry.name, entry.inode, folderInode, mtime, size);
      ++entries.folderCount;
    } else if (entry.fileType != kDirEntrySymlink) {
      uint32_t mtime = 0;
      uint64_t size = 0;
      if (const auto inode = inodes.Read(entry.inode)) {
        mtime = inode->mtime;
        size = InodeByteSize(*inode, volume);
        // Only what the record itself names is checked: the walk reads no block maps.
        if ((inode->mode & kInodeTypeMask) == kInodeTypeRegular)
          if (const auto past = BlockPastVolumeInRecord(volume, *inode))
            workspace.damage.Add({DamageKind::BlockPastVolume, entry.inode, *past});
      }
      entries.AppendFileEntry(entry.name, entry.inode, folderInode, mtime, size, entry.fileType);
      ++entries.fileCount;
    }
  };
  // Inline folders keep their entries inside the inode, so no block is read. A damaged block list
  // is noted even when parsing succeeds.
  if (blocks.isInline()) {
    if (!ParseInlineDirectory(blocks.inlineBytes(), &stop.flag(), onEntry) || blocks.damaged())
      workspace.damage.Add({DamageKind::FolderBlockBroken, folderInode, 0});
    return;
  }
  // Directory data ends at its first hole.
  for (const BlockList::Run& run : blocks.runs()) {
    // A zero first block marks a hole: it ends the whole folder, not just this run, and the runs
    // after it are ignored.
    if (run.firstBlock == 0) return;
    for (uint32_t i = 0; i < run.count; ++i) {
      if (stop.Requested()) return;
      const uint64_t blockNumber = uint64_t{run.firstBlock} + i;
      if (!ReadVolumeBlocks(volume, blockNumber, 1, block))
        workspace.damage.Add({DamageKind::FolderBlockUnreadable, folderInode, blockNumber});
      // A block the parser stops early in is noted as broken. Entries it reported before that
      // point stay recorded.
      if (IsDamagedEnd(ParseDirectoryBlock(block, &stop.flag(), onEntry)))
        workspace.damage.Add({DamageKind::FolderBlockBroken, folderInode, blockNumber});
      const uint64_t found = uint64_t{entries.fileCount} + entries.folderCount;
      // Hard links can make entries outnumber inodes, so the percentage is capped. For example,
      // 1500 entries over 1000 inodes gives 150, shown as 99.
      observer.SetProgress(static_cast<int>(std::min<uint64_t>(found * 100 / volume.layout.inodesCount, 99)));
      observer.SetStatus("Files Found " + std::to_string(found));
    }
  }
}

void NoteUnreadableInodes(Ext2Workspace& workspace) {
  const OpenVolume& volume = workspace.volume;
  // With no reader, or no sector given up, no inode can lie in a skipped range.
  if (!volume.reader || volume.reader->SkippedSectors() == 0) return;
  const std::vector<SectorRange> skipped = volume.reader->SkippedRanges();
  auto lost = [&](uint32_t inode) {
    const auto location = LocateInode(volume.layout, volume.inodeSize, volume.inodeTables, inode);
    // An inode whose sector cannot be worked out is not counted as lost.
    if (!location) return false;
    for (const SectorRange& r : skipped)
      if (location->sector >= r.first && location->sector <= r.last) return true;
    return false;
  };
  // Folders and files are checked alike; a hard-linked file can be noted once per record.
  for (const auto* list : {&workspace.entries.FolderList(), &workspace.entries.FileList()})
    for (const EntryNode& node : *list)
      if (lost(node.inode)) workspace.damage.Add({DamageKind::InodeUnreadable, node.inode, 0});
}

void AppendDamageToLog(const DamageReport& damage, AnalysisObserver& observer) {
  if (damage.empty()) return;
  observer.AppendLog("\r\n");
  observer.AppendLog("Damaged Parts Found : " + std::to_string(damage.total));
  // Only the first 100 notes are written, but the count of the rest comes from total. For example,
  // a total of 130 logs 100 lines and "and 30 more".
  constexpr size_t kLoggedNotes = 100;
  for (size_t i = 0; i < damage.notes.size() && i < kLoggedNotes; ++i)
    observer.AppendLog("\r\n  " + DamageNoteText(damage.notes[i]));
  if (damage.total > kLoggedNotes)
    observer.AppendLog("\r\n  and " + std::to_string(damage.total - kLoggedNotes) + " more");
}

void AppendCountsToLog(const EntryTree& entries, AnalysisObserver& observer) {
  observer.AppendLog("\r\n");
  observer.AppendLog("No of Folders Found : ");
  observer.AppendLog(std::to_string(entries.folderCount));
  observer.AppendLog("\r\n");
  observer.AppendLog("No of Files Found : ");
  observer.AppendLog(std::to_string(entries.fileCount));
}

void ShowFolderTreeAndRoot(Ext2Workspace& workspace, AnalysisObserver& observer) {
  // The tree is rebuilt from an empty top item each time, starting at the root inode.
  const TreeItemHandle top = workspace.folderTree.Reset(kFolderTreeTopText);
  BuildFolderTree(workspace.entries, workspace.folderTree, top, kRootInode, observer);
  observer.EnableFolderTree();
  observer.OnFolderTreeShown();
  // The root's rows are filled after the tree is shown, so the list starts at the root.
  FillWorkspaceFileList(workspace, kRootInode);
  observer.FileListFilled();
}

OpenOutcome RunQuickAnalysis(Ext2Workspace& workspace, DiskContext& disk, uint64_t partitionStart,
                             uint64_t partitionSectors, AnalysisObserver& observer) {
  const OpenOutcome opened =
      OpenExt2Volume(workspace.volume, disk.reader(), partitionStart, partitionSectors, observer);
  // The entry tree and damage report are not touched on failure; only the volume fields set while
  // opening have changed.
  if (!opened.opened()) {
    observer.OnOpenFailed(opened);
    return opened;
  }
  StopToken& stop = disk.stop();
  // The damage report is cleared so notes from an earlier analysis are not kept.
  workspace.damage = {};

  BlockList blocks;
  LoadBlockList(workspace.volume, kRootInode, blocks);
  workspace.entries.ResetEntryTree();
  workspace.journalFiles.clear();
  observer.ShowProgressDisplay();
  // An earlier stop request is cleared here, so it cannot end this walk before it begins.
  stop.Clear();

  InodeReader inodes(workspace.volume);
  // Seeding the root stops an entry that names it from being recorded as a subfolder.
  std::unordered_set<uint32_t> foldersSeen{kRootInode};
  ParseDirectory(workspace, kRootInode, blocks, inodes, foldersSeen, stop, observer);
  // Folders appended while walking are reached in turn, so the walk is breadth-first.
  for (size_t i = 0; i < workspace.entries.FolderList().size() && !stop.Requested(); ++i) {
    const uint32_t folder = workspace.entries.FolderList()[i].inode;
    LoadBlockList(workspace.volume, folder, blocks);
    ParseDirectory(workspace, folder, blocks, inodes, foldersSeen, stop, observer);
  }

  // The stop request is cleared whether the walk finished or was stopped; entries found so far are
  // still shown and logged.
  stop.Clear();
  // This runs after the walk because it checks only the entries the walk recorded.
  NoteUnreadableInodes(workspace);
  observer.OnWalkEnded();
  ShowFolderTreeAndRoot(workspace, observer);
  AppendCountsToLog(workspace.entries, observer);
  AppendDamageToLog(workspace.damage, observer);
  observer.OnAnalysisFinished();
  return opened;
}

}  // namespace sm::ext2
