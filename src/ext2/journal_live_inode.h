// journal_live_inode.h --- choosing the journal copy of a deleted inode's slot that still shows it as a live file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ext2/journal_index.h"
#include "ext2/journal_inode.h"

namespace sm::ext2 {

// Where an inode lies: its inode-table block and the byte offset of its slot there.
struct InodeSlot {
  uint64_t tableBlock = 0;
  uint32_t offset = 0;
  uint32_t inodeSize = 128;  // the volume's inode stride: 128, 256, ...
};

struct LiveInodeRequest {
  InodeSlot slot;
  uint32_t generation = 0;  // the inode's current i_generation: a copy of another generation is another file
  InodeCheckRules rules;
  bool includeUncommitted = false;  // also consider copies whose transaction has no commit block
};

enum class LiveInodeResult {
  Found,
  BadSlot,              // the slot does not fit in a block, or the inode size is not 128 or more
  NoCopies,             // the journal holds no usable copy of the inode-table block
  NoLiveCopy,           // every copy shows the inode deleted, unused or implausible
  OnlyOtherGeneration,  // live copies exist, but of a file with another generation
  Unreadable,           // no live copy found, and some copies could not be read
};

struct LiveInodeCopy {
  LiveInodeResult result = LiveInodeResult::NoCopies;
  std::vector<uint8_t> raw;  // the inode record as the copy holds it (inodeSize bytes) when Found
  JournalInodeFields fields;
  JournalCopy copy;  // the journal copy it came from (its tid dates the inode version)
  uint32_t copiesExamined = 0;
};

// Walks the copies of the slot's inode-table block from the newest transaction back and takes the first in which
// the inode is a live file (CheckLiveInode) of the same generation. The newest copy is normally the deleted one.
LiveInodeCopy FindLiveInodeCopy(const JournalIndex& index, const ReadJournalBlockFn& read,
                                const LiveInodeRequest& request);

// The generation the slot's inode had as of transaction `tid`: from the newest copy not newer than `tid` in which
// the slot is in use (mode ≠ 0). A name found in a directory copy of transaction T belongs to the file of the
// current generation only when this gives that generation for T; otherwise the inode number was another file's
// then. nullopt when no copy tells.
std::optional<uint32_t> GenerationAsOf(const JournalIndex& index, const ReadJournalBlockFn& read, const InodeSlot& slot,
                                       uint32_t blockSize, uint32_t tid, bool includeUncommitted = false);

}  // namespace sm::ext2
