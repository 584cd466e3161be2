// journal_commit.h --- a journal commit block: which transaction it closes, and when.
#pragma once

#include <cstdint>
#include <span>

namespace sm::ext2 {

struct JournalCommit {
  /*0x08*/ uint32_t tid = 0;
  /*0x30*/ uint64_t seconds = 0;  // since the epoch
  /*0x38*/ uint32_t nanoseconds = 0;
};

inline constexpr size_t kJournalCommitSize = 0x3C;

// Decodes a commit block; `block` must hold at least kJournalCommitSize bytes. Commit blocks written by debugfs
// carry 32-bit seconds in the high half of the 64-bit field; such a value (low half zero, high half non-zero) is
// read from the high half.
JournalCommit DecodeJournalCommit(std::span<const uint8_t> block);

}  // namespace sm::ext2
