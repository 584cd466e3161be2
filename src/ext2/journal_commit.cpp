// journal_commit.cpp --- a journal commit block: which transaction it closes, and when.
#include "ext2/journal_commit.h"

#include "ext2/journal_format.h"

namespace sm::ext2 {

JournalCommit DecodeJournalCommit(std::span<const uint8_t> block) {
  JournalCommit commit;
  commit.tid = loadBe32(block, 0x08);
  commit.seconds = loadBe64(block, 0x30);
  commit.nanoseconds = loadBe32(block, 0x38);
  // A real time fits in 34 bits for millennia; a value with only the high half set is debugfs' 32-bit store.
  if ((commit.seconds & 0xFFFFFFFFu) == 0 && (commit.seconds >> 32) != 0) commit.seconds >>= 32;
  return commit;
}

}  // namespace sm::ext2
