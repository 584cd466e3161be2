// journal_undelete.h --- a deleted inode's block map, size and times taken back from the journal.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "ext2/block_list.h"
#include "ext2/current_block_bitmap.h"
#include "ext2/ext2_volume.h"
#include "ext2/journal_live_inode.h"
#include "ext2/journal_volume.h"

namespace sm::ext2 {

// How much of a file brought back through the journal is its own data.
enum class JournalFileState : uint8_t {
  Whole,        // every block it had is free now: the data read is the file's as it was
  Partial,      // some blocks belong to another file now (or cannot be checked): those read as zeros
  Overwritten,  // its first block belongs to another file now: listed, not offered for copying
};

struct JournalRecoveredFile {
  uint32_t inode = 0;
  uint32_t generation = 0;
  uint16_t mode = 0;
  bool folder = false;
  uint64_t size = 0;
  uint32_t mtime = 0;
  // The blocks the file had, in file order. Blocks now in use by another file and the reach of map blocks that
  // could not be trusted are holes.
  BlockList blocks;
  JournalFileState state = JournalFileState::Whole;
  uint64_t blocksTakenSince = 0;      // data or map blocks allocated to something else now
  uint64_t blocksUnchecked = 0;       // blocks whose bitmap could not be read
  uint32_t untrustedMapBlocks = 0;    // indirect or extent blocks neither the journal nor home gave plausibly
  uint32_t tid = 0;                   // the transaction of the inode copy used
  uint32_t deletedAt = 0;             // the inode's deletion time as it is now
  uint64_t blocksClaimedByNewer = 0;  // free blocks a newer deleted file held after this one (holes now)
  // The map here is read in place of what the inode names now, even when that is not nothing: the data of an
  // inline file or a short symbolic link from the journal's copy, or a map cut as below.
  bool replacesInodeMap = false;
  // Not a file from the journal: a deleted file whose own inode still maps blocks, some of which a newer deleted
  // file held since. Its map here is the inode's without those blocks (replacesInodeMap is set too).
  bool ownMapCut = false;
};

// Everything the journal gave back in one lost-data search, kept beside the entries so that copy-out reads the
// recovered maps (the inode on the volume maps nothing any more).
struct JournalFiles {
  std::unordered_map<uint32_t, JournalRecoveredFile> byInode;
  VolumeJournalState journalState = VolumeJournalState::None;
  uint32_t filesWhole = 0;
  uint32_t filesPartial = 0;
  uint32_t filesOverwritten = 0;
  uint32_t foldersRebuilt = 0;
  uint32_t filesNamed = 0;             // recovered files that got their former name back
  uint32_t filesCutByNewer = 0;        // files from the journal that lost blocks to a newer deleted file
  uint32_t otherFilesCut = 0;          // deleted files with their own map that lost blocks to a newer one
  uint32_t unappliedTransactions = 0;  // see VolumeJournal

  const JournalRecoveredFile* Find(uint32_t inode) const {
    const auto it = byInode.find(inode);
    return it == byInode.end() ? nullptr : &it->second;
  }
  // Files from the journal; the records that only cut another deleted file's map are not among them.
  uint32_t filesFound() const { return filesWhole + filesPartial + filesOverwritten; }
  void clear() { *this = JournalFiles{}; }
};

// The volume's inode-table slot of inode N; nullopt beyond the last group.
std::optional<InodeSlot> InodeSlotOf(const OpenVolume& volume, uint32_t inodeNumber);

// True when an inode's own map names no block: what a kernel leaves of a deleted file on ext3 and ext4 (pointers
// zeroed, or an extent root without entries).
bool InodeMapIsEmpty(uint32_t flags, std::span<const uint32_t, 15> block);

// Brings back inode N if it is deleted on the volume (links 0 or a deletion time, its own map empty) and the
// journal holds an older copy of its slot that shows it live, of the same generation: the map of that copy, with
// indirect and extent blocks from the journal (or home) as checked by ReadMapBlock, every block checked against
// the current bitmap. nullopt when the inode is live, not deleted that way, or no copy shows it live.
std::optional<JournalRecoveredFile> RecoverInodeFromJournal(const OpenVolume& volume, const VolumeJournal& journal,
                                                            CurrentBlockBitmap& bitmap, uint32_t inodeNumber);

}  // namespace sm::ext2
