// journal_former_paths.cpp --- former names and folders of files brought back through the journal.
#include "ext2/journal_former_paths.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/directory_parser.h"
#include "ext2/inode.h"
#include "ext2/inode_flags.h"
#include "ext2/journal_directory_names.h"
#include "ext2/journal_inode.h"
#include "ext2/lost_search.h"

namespace sm::ext2 {
namespace {

// The non-hole blocks of a block list, in file order.
std::vector<uint64_t> DataBlocksOf(const BlockList& list) {
  std::vector<uint64_t> blocks;
  for (const BlockList::Run& run : list.runs())
    if (run.firstBlock != 0)
      for (uint32_t k = 0; k < run.count; ++k) blocks.push_back(uint64_t{run.firstBlock} + k);
  return blocks;
}

class FormerPaths {
 public:
  FormerPaths(Ext2Workspace& workspace, const VolumeJournal& journal, CurrentBlockBitmap& bitmap, JournalFiles& files,
              const FormerPathLimits& limits)
      : volume_(workspace.volume),
        entries_(workspace.entries),
        journal_(journal),
        bitmap_(bitmap),
        files_(files),
        limits_(limits),
        nextMirror_(FirstMirrorFolderInode(workspace.volume.layout.inodesCount)) {
    options_.rules.blockSize = volume_.blockSize();
    options_.rules.inodesCount = volume_.layout.inodesCount;
    options_.rules.fileTypes = volume_.features.has(kIncompatFiletype);
    options_.maxCandidates = limits.maxCandidates;
  }

  void Run() {
    FindHollowFolders();
    HarvestLiveFolders();
    FindDeletedFolders();
    ChooseNames();
    PlaceFolders();
    PlaceFiles();
  }

 private:
  bool IsLiveFolder(uint32_t inode) const {
    return inode == kRootInode || (inode != kDeletedFilesInode && inode < firstMirror() &&
                                   entries_.FindByInode(EntryKind::Folder, inode) >= 0 &&
                                   !deletedFolders_.count(inode) && !hollowFolders_.count(inode));
  }

  // Folder records of the inode scan whose inode is deleted and maps nothing: what a kernel leaves of a deleted
  // folder on ext4, whose emptied extent root still has a non-zero first word, so the scan lists it as a folder.
  // They are deleted folders here: brought back from the journal when it can, in place of their record.
  void FindHollowFolders() {
    for (const EntryNode& folder : entries_.FolderList()) {
      if (folder.inode == kRootInode || folder.inode == kDeletedFilesInode || folder.inode >= firstMirror()) continue;
      const std::optional<InodeFields> inode = ReadInode(volume_, folder.inode);
      // A deleted inline folder keeps its record's bytes, and so a first word that is not zero.
      if (inode && inode->dtime != 0 &&
          ((inode->flags & kInodeFlagInlineData) != 0 || InodeMapIsEmpty(inode->flags, inode->block)))
        hollowFolders_.insert(folder.inode);
    }
  }

  // The generation of inode N as its record holds it now; 0 when it cannot be read.
  uint32_t CurrentGeneration(uint32_t inode) {
    std::vector<uint8_t> record;
    if (!ReadInodeRecord(volume_, inode, record) || record.size() < kInodeRecordMinSize) return 0;
    return DecodeJournalInode(record).generation;
  }

  // The names every journal copy of inline folder `inode`'s record holds while it was that folder.
  bool HarvestInlineFolder(uint32_t inode, uint32_t generation) {
    const std::optional<InodeSlot> slot = InodeSlotOf(volume_, inode);
    if (!slot) return true;
    return HarvestInlineFolderNames(journal_.scan.index, journal_.read, inode, *slot, generation, options_,
                                    candidates_);
  }
  uint32_t firstMirror() const { return FirstMirrorFolderInode(volume_.layout.inodesCount); }

  // Every journal copy of every block of each live folder, and the slack of the blocks as they are now.
  void HarvestLiveFolders() {
    std::vector<uint32_t> folders{kRootInode};
    for (const EntryNode& folder : entries_.FolderList())
      if (folder.inode != kDeletedFilesInode && folder.inode < firstMirror()) folders.push_back(folder.inode);
    std::vector<uint8_t> block(volume_.blockSize());
    BlockList list;
    for (uint32_t folder : folders) {
      LoadBlockList(volume_, folder, list);
      if (list.isInline()) {
        if (!HarvestInlineFolder(folder, CurrentGeneration(folder))) return;
        continue;
      }
      const std::vector<uint64_t> blocks = DataBlocksOf(list);
      if (!HarvestJournalNames(journal_.scan.index, journal_.read, folder, blocks, options_, candidates_)) return;
      for (uint64_t b : blocks) {
        if (!ReadVolumeBlocks(volume_, b, 1, block)) continue;
        if (!HarvestLiveSlack(block, folder, b, options_, candidates_)) return;
      }
    }
  }

  // Folders named in the candidates (or parents of names) that are not live any more: brought back from the
  // journal when it holds a live copy of them, and their own old blocks searched for more names in turn.
  void FindDeletedFolders() {
    std::unordered_set<uint32_t> tried;
    size_t next = 0;
    while (next < candidates_.size() && deletedFolders_.size() < limits_.maxDeletedFolders) {
      const NameCandidate c = candidates_[next++];
      for (const uint32_t inode : {c.fileType == kDirEntryFolder || c.fileType == 0 ? c.inode : 0u, c.parentInode}) {
        if (inode == 0 || IsLiveFolder(inode) || !tried.insert(inode).second) continue;
        if (files_.byInode.count(inode) != 0) continue;  // a file, not a folder
        std::optional<JournalRecoveredFile> folder = RecoverInodeFromJournal(volume_, journal_, bitmap_, inode);
        if (!folder || !folder->folder) continue;
        const std::vector<uint64_t> blocks = DataBlocksOf(folder->blocks);
        const bool inlineFolder = folder->blocks.isInline();
        const uint32_t generation = folder->generation;
        deletedFolders_.insert(inode);
        files_.byInode.emplace(inode, std::move(*folder));
        if (inlineFolder
                ? !HarvestInlineFolder(inode, generation)
                : !HarvestJournalNames(journal_.scan.index, journal_.read, inode, blocks, options_, candidates_))
          return;
      }
    }
  }

  // The newest name of each recovered inode given while the inode held the same file (same generation).
  void ChooseNames() {
    struct Best {
      const NameCandidate* candidate = nullptr;
      bool confirmed = false;
    };
    std::unordered_map<uint32_t, Best> best;
    for (const NameCandidate& c : candidates_) {
      const JournalRecoveredFile* file = files_.Find(c.inode);
      if (file == nullptr) continue;
      if (c.fileType != 0 && (c.fileType == kDirEntryFolder) != file->folder) continue;
      if (!file->folder && c.fileType != 0 && c.fileType != EntryTypeFromMode(file->mode)) continue;
      if (c.parentInode == c.inode) continue;
      bool confirmed = false;
      const auto slot = InodeSlotOf(volume_, c.inode);
      if (!slot) continue;
      if (c.source != NameSource::LiveSlack) {
        const std::optional<uint32_t> generation =
            GenerationAsOf(journal_.scan.index, journal_.read, *slot, volume_.blockSize(), c.tid, true);
        if (generation && *generation != file->generation) continue;  // the number was another file's then
        confirmed = generation.has_value();
      } else if (!OnlyGenerationSeen(*slot, file->generation)) {
        // A name left in a live block cannot be dated: once the number is known to have held another file, it
        // may be that file's name.
        continue;
      }
      Best& b = best[c.inode];
      const bool better = b.candidate == nullptr || (confirmed && !b.confirmed) ||
                          (confirmed == b.confirmed && b.candidate->source == NameSource::LiveSlack &&
                           c.source != NameSource::LiveSlack) ||
                          (confirmed == b.confirmed && c.source != NameSource::LiveSlack &&
                           b.candidate->source != NameSource::LiveSlack && TidNewer(c.tid, b.candidate->tid));
      if (better) b = {&c, confirmed};
    }
    for (const auto& [inode, b] : best) names_[inode] = {b.candidate->parentInode, b.candidate->name};
  }

  // True when no journal copy of the slot shows the inode in use with another generation.
  bool OnlyGenerationSeen(const InodeSlot& slot, uint32_t generation) {
    const auto known = generationsSeen_.find(slot.tableBlock * 65536 + slot.offset);
    if (known != generationsSeen_.end()) return known->second == generation;
    std::vector<uint8_t> block(volume_.blockSize());
    std::optional<uint32_t> only;
    bool mixed = false;
    for (const JournalCopy& copy : journal_.scan.index.CopiesOf(slot.tableBlock)) {
      if (!ReadJournalCopy(copy, journal_.read, block)) continue;
      const JournalInodeFields fields = DecodeJournalInode(std::span(block).subspan(slot.offset, slot.inodeSize));
      if (fields.mode == 0) continue;
      if (only && *only != fields.generation) mixed = true;
      only = fields.generation;
    }
    // Mixed generations can never match: a sentinel no single generation equals is kept as "mixed".
    const uint64_t seen = mixed ? (uint64_t{1} << 32) : only.value_or(generation);
    generationsSeen_[slot.tableBlock * 65536 + slot.offset] = seen;
    return seen == generation;
  }

  // The entry folder that stands for former folder `inode` below "Deleted File(s)".
  uint32_t FolderEntryFor(uint32_t inode, int depth) {
    if (inode == kRootInode) return kDeletedFilesInode;
    if (const auto it = placed_.find(inode); it != placed_.end()) return it->second;
    if (depth > 256) return kDeletedFilesInode;  // a loop of parents: stop at the top
    placed_[inode] = kDeletedFilesInode;         // while resolving: a loop back here ends at the top
    uint32_t entry = kDeletedFilesInode;
    if (deletedFolders_.count(inode) != 0) {
      const JournalRecoveredFile& folder = files_.byInode.at(inode);
      const auto named = names_.find(inode);
      const uint32_t parent =
          named == names_.end() ? kDeletedFilesInode : FolderEntryFor(named->second.parent, depth + 1);
      const std::string name = named == names_.end() ? "Inode" + std::to_string(inode) : named->second.name;
      if (const int64_t hollow = hollowFolders_.count(inode) ? entries_.FindByInode(EntryKind::Folder, inode) : -1;
          hollow >= 0) {
        entries_.Relink(EntryKind::Folder, static_cast<size_t>(hollow), parent, name);
      } else {
        entries_.AppendFolderEntry(name, inode, parent, folder.mtime, 0);
        ++entries_.folderCount;
      }
      ++files_.foldersRebuilt;
      entry = inode;
    } else if (IsLiveFolder(inode)) {
      const int64_t position = entries_.FindByInode(EntryKind::Folder, inode);
      if (position >= 0 && nextMirror_ != 0) {
        const EntryNode live = entries_.FolderList()[static_cast<size_t>(position)];
        const uint32_t parent = FolderEntryFor(live.parentInode, depth + 1);
        entry = nextMirror_;
        nextMirror_ = nextMirror_ == UINT32_MAX ? 0 : nextMirror_ + 1;
        entries_.AppendFolderEntry(live.name, entry, parent, live.mtime, 0);
        ++entries_.folderCount;
      }
    }
    placed_[inode] = entry;
    return entry;
  }

  // Deleted folders are shown when they got a name or hold something brought back.
  void PlaceFolders() {
    std::unordered_set<uint32_t> holding;
    for (const auto& [inode, name] : names_) holding.insert(name.parent);
    std::vector<uint32_t> folders(deletedFolders_.begin(), deletedFolders_.end());
    std::sort(folders.begin(), folders.end());
    for (uint32_t inode : folders)
      if (names_.count(inode) != 0 || holding.count(inode) != 0) FolderEntryFor(inode, 0);
  }

  void PlaceFiles() {
    for (const auto& [inode, name] : names_) {
      const JournalRecoveredFile* file = files_.Find(inode);
      if (file == nullptr || file->folder) continue;
      const int64_t position = entries_.FindByInode(EntryKind::File, inode);
      if (position < 0) continue;
      const EntryNode& node = entries_.FileList()[static_cast<size_t>(position)];
      if (node.parentInode != kDeletedFilesInode) continue;  // named by a live folder: it keeps that name
      entries_.Relink(EntryKind::File, static_cast<size_t>(position), FolderEntryFor(name.parent, 0), name.name);
      ++files_.filesNamed;
    }
  }

  struct FormerName {
    uint32_t parent = 0;
    std::string name;
  };

  const OpenVolume& volume_;
  EntryTree& entries_;
  const VolumeJournal& journal_;
  CurrentBlockBitmap& bitmap_;
  JournalFiles& files_;
  const FormerPathLimits& limits_;
  NameHarvestOptions options_;
  std::vector<NameCandidate> candidates_;
  std::unordered_set<uint32_t> deletedFolders_;
  std::unordered_set<uint32_t> hollowFolders_;
  std::unordered_map<uint32_t, FormerName> names_;
  std::unordered_map<uint32_t, uint32_t> placed_;           // former folder inode -> entry folder inode
  std::unordered_map<uint64_t, uint64_t> generationsSeen_;  // slot -> its one generation in the journal, or 2^32
  uint32_t nextMirror_;
};

}  // namespace

uint32_t FirstMirrorFolderInode(uint32_t inodesCount) { return std::max(inodesCount, kDeletedFilesInode) + 1; }

void PlaceJournalFiles(Ext2Workspace& workspace, const VolumeJournal& journal, CurrentBlockBitmap& bitmap,
                       JournalFiles& files, const FormerPathLimits& limits) {
  if (journal.state != VolumeJournalState::Scanned) return;
  FormerPaths(workspace, journal, bitmap, files, limits).Run();
}

}  // namespace sm::ext2
