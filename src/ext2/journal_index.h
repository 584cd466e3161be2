// journal_index.h --- the journal's copies of file-system blocks, by block number, newest transaction first.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace sm::ext2 {

// Reads journal block `logicalBlock` (block 0 is the journal superblock) into `out`, which is one block long;
// false when it cannot be read. Mapping journal blocks to file-system blocks (through the journal inode) is the
// caller's.
using ReadJournalBlockFn = std::function<bool(uint32_t logicalBlock, std::span<uint8_t> out)>;

// One copy of a file-system block kept in the journal.
struct JournalCopy {
  uint64_t fsBlock = 0;
  uint32_t journalBlock = 0;   // the journal block that holds the copy
  uint32_t tid = 0;            // the transaction that wrote it
  bool escaped = false;        // the block starts with the journal magic, stored as zeros (ReadJournalCopy restores it)
  bool committed = false;      // a commit block of the transaction is in the log
  bool revoked = false;        // revoked by its own or a later transaction: replay would skip it, it is still real
  uint64_t commitSeconds = 0;  // the commit block's time; 0 without a commit block
  uint32_t commitNanoseconds = 0;
};

class JournalIndex {
 public:
  JournalIndex() = default;
  // Takes any set of copies and orders it. `oldestTid` anchors the order of transaction IDs across 2^32: the order
  // of a tid is its distance above `oldestTid` modulo 2^32.
  JournalIndex(std::vector<JournalCopy> copies, uint32_t oldestTid);

  // All copies of `fsBlock`, newest transaction first (ties: the later journal block first). Empty when none.
  std::span<const JournalCopy> CopiesOf(uint64_t fsBlock) const;

  // The newest copy of `fsBlock` whose transaction is `tid` or older; nullptr when there is none. Uncommitted copies
  // are passed over unless `includeUncommitted`.
  const JournalCopy* NewestNotNewerThan(uint64_t fsBlock, uint32_t tid, bool includeUncommitted = false) const;

  // Every copy, by file-system block, then newest first.
  std::span<const JournalCopy> All() const { return copies_; }
  size_t size() const { return copies_.size(); }
  bool empty() const { return copies_.empty(); }
  uint32_t oldestTid() const { return oldestTid_; }

 private:
  std::vector<JournalCopy> copies_;
  uint32_t oldestTid_ = 0;
};

// Reads a copy into `out` (one block) and puts back the journal magic that escaping replaced with zeros.
bool ReadJournalCopy(const JournalCopy& copy, const ReadJournalBlockFn& read, std::span<uint8_t> out);

// The oldest of a set of transaction IDs on the 2^32 circle: the one after the widest gap between neighbours.
// Consistent with TidNewer whenever the IDs span less than 2^31. 0 for an empty set. Sorts `tids`.
uint32_t OldestTid(std::vector<uint32_t>& tids);

}  // namespace sm::ext2
