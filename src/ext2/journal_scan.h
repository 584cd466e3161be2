// journal_scan.h --- walking the whole log area of a journal, old transactions included, into a JournalIndex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "ext2/journal_format.h"
#include "ext2/journal_index.h"

namespace sm::ext2 {

struct JournalScanLimits {
  // Log positions scanned; a longer log is cut here (stats.logCut, as when the journal file is shorter than its
  // superblock says). Memory is about 32 bytes per position.
  uint32_t maxLogBlocks = 1u << 21;
  // Revoked block numbers remembered; later records are not (stats.revokeRecordsCut).
  uint32_t maxRevokeRecords = 1u << 20;
};

enum class JournalScanStatus {
  Scanned,
  UnreadableSuperblock,
  BadSuperblock,  // see JournalScan::superblockCheck
  Stopped,        // the stop flag was raised; nothing is indexed
};

struct JournalScanStats {
  uint32_t logBlocks = 0;  // positions scanned
  uint32_t unreadableBlocks = 0;
  uint32_t descriptorBlocks = 0;
  uint32_t commitBlocks = 0;
  uint32_t revokeBlocks = 0;
  uint32_t badRevokeBlocks = 0;      // r_count past the block: records not used
  uint32_t otherMetadataBlocks = 0;  // superblock copies, fast-commit blocks, unknown types
  uint64_t tags = 0;                 // tags read from descriptors
  uint64_t revokeRecords = 0;
  uint64_t copiesKept = 0;
  uint64_t copiesOverwrittenByMetadata = 0;  // the data position now holds a journal metadata block
  uint64_t copiesOverwrittenByData = 0;      // a newer transaction's descriptor claims the same position
  uint64_t copiesUnreadable = 0;             // the data position could not be read
  uint64_t copiesBeyondLog = 0;              // more tags than the log has positions, or past a cut log
  uint64_t copiesUncommitted = 0;            // kept, but their transaction has no commit block
  uint32_t transactions = 0;                 // distinct tids with copies or a commit block
  uint32_t transactionsWithoutCommit = 0;    // tids with kept copies and no commit block
  bool logCut = false;
  bool revokeRecordsCut = false;
};

struct JournalScan {
  JournalScanStatus status = JournalScanStatus::UnreadableSuperblock;
  JournalSuperblockCheck superblockCheck = JournalSuperblockCheck::BadMagic;
  JournalSuperblock superblock;
  JournalLogArea area;
  JournalIndex index;
  JournalScanStats stats;
};

// Reads journal block 0 and then every block of the log area once, in order, whatever s_start says: after a clean
// unmount the previous transactions are still there. Copies are ordered by transaction ID (modulo 2^32), never by
// position, since the log head may have been reset to s_first at a mount. A copy is dropped when its data position
// now holds journal metadata or belongs to a newer transaction's descriptor. `blockSize` is the file system's;
// `journalBlocks` the journal file's length in blocks (s_maxlen is clamped to it). `stop` and `progress` may be
// empty.
// Told now and then how many of the log's positions have been read (`total` those that will be).
using JournalScanProgressFn = std::function<void(uint32_t scanned, uint32_t total)>;

JournalScan ScanJournal(uint32_t blockSize, uint32_t journalBlocks, const ReadJournalBlockFn& read,
                        const std::atomic<bool>* stop = nullptr, const JournalScanLimits& limits = {},
                        const JournalScanProgressFn& progress = {});

}  // namespace sm::ext2
