// Tests of the whole-log journal scan on hand-built journals: every tag size, escapes, wrap-around, revokes, tids
// across 2^32, transactions without commit, and copies whose positions were overwritten later.
#include "ext2/journal_scan.h"

#include <gtest/gtest.h>

#include <atomic>

#include "ext2/journal_volume.h"
#include "journal_builder.h"

namespace sm::ext2 {
namespace {

using testing::JournalBuilder;
using testing::JournalTagSpec;
using testing::PatternBlock;

constexpr uint32_t kBlock = 1024;

JournalScan Scan(const JournalBuilder& journal, uint32_t journalBlocks = 0) {
  return ScanJournal(journal.blockSize(), journalBlocks ? journalBlocks : journal.maxLen(), journal.Reader());
}

std::vector<uint8_t> ReadCopy(const JournalBuilder& journal, const JournalCopy& copy) {
  std::vector<uint8_t> out(journal.blockSize());
  EXPECT_TRUE(ReadJournalCopy(copy, journal.Reader(), out));
  return out;
}

// One transaction of three blocks (one of them above 2^32 where 64bit allows it) under every feature set: the
// copies sit right after the descriptor and read back as journalled.
TEST(JournalScan, FindsTheCopiesOfEveryTagSize) {
  const uint32_t featureSets[] = {0,
                                  kJournalIncompat64Bit,
                                  kJournalIncompatCsumV2,
                                  kJournalIncompatCsumV2 | kJournalIncompat64Bit,
                                  kJournalIncompatCsumV3,
                                  kJournalIncompatCsumV3 | kJournalIncompat64Bit};
  for (uint32_t incompat : featureSets) {
    SCOPED_TRACE(incompat);
    const bool wide = incompat & kJournalIncompat64Bit;
    const uint64_t high = wide ? uint64_t{7} << 32 : 0;
    JournalBuilder journal(kBlock, 32, incompat);
    const std::vector<testing::Journalled> blocks = {
        {100, PatternBlock(kBlock, 1)}, {high | 200, PatternBlock(kBlock, 2)}, {300, PatternBlock(kBlock, 3)}};
    journal.WriteTransaction(5, 42, blocks, true, 1700000000);
    const JournalScan scan = Scan(journal);
    ASSERT_EQ(scan.status, JournalScanStatus::Scanned);
    EXPECT_EQ(scan.stats.descriptorBlocks, 1u);
    EXPECT_EQ(scan.stats.commitBlocks, 1u);
    EXPECT_EQ(scan.index.size(), 3u);
    for (size_t k = 0; k < blocks.size(); ++k) {
      const auto copies = scan.index.CopiesOf(blocks[k].fsBlock);
      ASSERT_EQ(copies.size(), 1u) << k;
      EXPECT_EQ(copies[0].journalBlock, 6 + k);
      EXPECT_EQ(copies[0].tid, 42u);
      EXPECT_TRUE(copies[0].committed);
      EXPECT_EQ(copies[0].commitSeconds, 1700000000u);
      EXPECT_EQ(ReadCopy(journal, copies[0]), blocks[k].data);
    }
  }
}

// A journalled block that starts with the journal magic is stored with zeros there and the ESCAPE flag; reading
// the copy puts the magic back, and the zeroed block is not taken for a lost metadata block.
TEST(JournalScan, EscapedCopyGetsItsMagicBack) {
  JournalBuilder journal(kBlock, 32);
  std::vector<uint8_t> indirect = PatternBlock(kBlock, 9);
  indirect[0] = 0xC0, indirect[1] = 0x3B, indirect[2] = 0x39, indirect[3] = 0x98;
  const std::vector<uint8_t> plain = PatternBlock(kBlock, 10);
  journal.WriteTransaction(1, 3, {{77, indirect}, {78, plain}});
  EXPECT_EQ(journal.Block(2)[0], 0);  // stored escaped
  const JournalScan scan = Scan(journal);
  ASSERT_EQ(scan.index.CopiesOf(77).size(), 1u);
  EXPECT_TRUE(scan.index.CopiesOf(77)[0].escaped);
  EXPECT_EQ(ReadCopy(journal, scan.index.CopiesOf(77)[0]), indirect);
  ASSERT_EQ(scan.index.CopiesOf(78).size(), 1u);
  EXPECT_FALSE(scan.index.CopiesOf(78)[0].escaped);
  EXPECT_EQ(ReadCopy(journal, scan.index.CopiesOf(78)[0]), plain);
}

// A transaction that starts near the end of the log: its data wraps from the last block to s_first, and its commit
// block lands after them.
TEST(JournalScan, DataWrapsFromTheLastBlockToTheFirst) {
  const struct {
    uint32_t descriptor;
    std::vector<uint32_t> dataPositions;
  } cases[] = {
      {29, {30, 31, 1}},
      {30, {31, 1, 2}},
      {31, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptor);
    JournalBuilder journal(kBlock, 32);
    std::vector<testing::Journalled> blocks;
    for (uint32_t k = 0; k < 3; ++k) blocks.push_back({500 + k, PatternBlock(kBlock, 20 + k)});
    journal.WriteTransaction(c.descriptor, 8, blocks);
    const JournalScan scan = Scan(journal);
    for (uint32_t k = 0; k < 3; ++k) {
      const auto copies = scan.index.CopiesOf(500 + k);
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(copies[0].journalBlock, c.dataPositions[k]);
      EXPECT_TRUE(copies[0].committed);
      EXPECT_EQ(ReadCopy(journal, copies[0]), blocks[k].data);
    }
  }
}

// Transaction IDs 0xFFFFFFFE, 0xFFFFFFFF, 0 and 1 each journal block 100; the log head was reset at a mount, so the
// newest sit first in the area. Copies come newest first by tid, never by position.
TEST(JournalScan, OrdersCopiesByTidAcrossTheWrapNotByPosition) {
  JournalBuilder journal(kBlock, 64);
  const uint32_t tids[] = {0, 1, 0xFFFFFFFE, 0xFFFFFFFF};  // in log order
  uint32_t position = 1;
  for (uint32_t tid : tids) position = journal.WriteTransaction(position, tid, {{100, PatternBlock(kBlock, tid)}});
  const JournalScan scan = Scan(journal);
  const auto copies = scan.index.CopiesOf(100);
  ASSERT_EQ(copies.size(), 4u);
  const uint32_t newestFirst[] = {1, 0, 0xFFFFFFFF, 0xFFFFFFFE};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(copies[i].tid, newestFirst[i]);
    EXPECT_EQ(ReadCopy(journal, copies[i]), PatternBlock(kBlock, newestFirst[i]));
  }
  EXPECT_EQ(scan.index.oldestTid(), 0xFFFFFFFEu);
  EXPECT_EQ(scan.stats.transactions, 4u);
  ASSERT_NE(scan.index.NewestNotNewerThan(100, 0xFFFFFFFF), nullptr);
  EXPECT_EQ(scan.index.NewestNotNewerThan(100, 0xFFFFFFFF)->tid, 0xFFFFFFFFu);
  EXPECT_EQ(scan.index.NewestNotNewerThan(100, 0)->tid, 0u);
  EXPECT_EQ(scan.index.NewestNotNewerThan(100, 7)->tid, 1u);
  EXPECT_EQ(scan.index.NewestNotNewerThan(100, 0xFFFFFFF0), nullptr);
}

TEST(JournalScan, OldestTidFollowsTheWidestGap) {
  const struct {
    std::vector<uint32_t> tids;
    uint32_t oldest;
  } cases[] = {
      {{}, 0},
      {{5}, 5},
      {{7, 5, 6}, 5},
      {{0, 1, 0xFFFFFFFE, 0xFFFFFFFF}, 0xFFFFFFFE},
      {{0x80000000, 0x7FFFFFF0, 0x80000010}, 0x7FFFFFF0},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> tids = c.tids;
    EXPECT_EQ(OldestTid(tids), c.oldest);
  }
}

// Revoke records mark the copies that replay would skip: a revoke in the copy's own or a later transaction counts,
// an earlier one does not. Both record widths; a revoke block with a bad count is not used at all.
TEST(JournalScan, RevokesMarkOlderCopies) {
  for (uint32_t incompat : {kJournalIncompatRevoke, kJournalIncompatRevoke | kJournalIncompat64Bit}) {
    SCOPED_TRACE(incompat);
    JournalBuilder journal(kBlock, 64, incompat);
    const uint64_t big = (incompat & kJournalIncompat64Bit) ? 0x200000010 : 0x10;
    uint32_t p = journal.WriteTransaction(1, 10, {{big, PatternBlock(kBlock, 1)}, {0x20, PatternBlock(kBlock, 2)}});
    // Transaction 11 revokes both blocks, then journals 0x20 again (which cancels nothing in the older copy).
    journal.WriteRevoke(p, 11, {big, 0x20});
    p = journal.WriteTransaction(p + 1, 11, {{0x20, PatternBlock(kBlock, 3)}});
    // Transaction 12 holds a revoke block whose count passes the block; its record must not count.
    journal.WriteRevoke(p, 12, {0x30}, 2000);
    p = journal.WriteTransaction(p + 1, 12, {{0x30, PatternBlock(kBlock, 4)}});
    // Transaction 13 revokes 0x30 after the copy of transaction 12 was written: it still covers it.
    journal.WriteRevoke(p, 13, {0x30});
    journal.WriteCommit(p + 1, 13, 0);

    const JournalScan scan = Scan(journal);
    EXPECT_EQ(scan.stats.revokeBlocks, 3u);
    EXPECT_EQ(scan.stats.badRevokeBlocks, 1u);
    EXPECT_EQ(scan.stats.revokeRecords, 3u);
    ASSERT_EQ(scan.index.CopiesOf(big).size(), 1u);
    EXPECT_TRUE(scan.index.CopiesOf(big)[0].revoked);
    const auto copies20 = scan.index.CopiesOf(0x20);
    ASSERT_EQ(copies20.size(), 2u);
    EXPECT_EQ(copies20[0].tid, 11u);
    EXPECT_TRUE(copies20[0].revoked);  // revoked in its own transaction (the revoke came first)
    EXPECT_TRUE(copies20[1].revoked);
    ASSERT_EQ(scan.index.CopiesOf(0x30).size(), 1u);
    EXPECT_TRUE(scan.index.CopiesOf(0x30)[0].revoked);
    // A revoked copy is still a genuine old version.
    EXPECT_EQ(ReadCopy(journal, scan.index.CopiesOf(big)[0]), PatternBlock(kBlock, 1));
  }
}

TEST(JournalScan, RevokeOfAnOlderTransactionLeavesANewerCopyAlone) {
  JournalBuilder journal(kBlock, 64, kJournalIncompatRevoke);
  journal.WriteRevoke(1, 4, {0x40});
  journal.WriteCommit(2, 4, 0);
  journal.WriteTransaction(3, 5, {{0x40, PatternBlock(kBlock, 1)}});
  const JournalScan scan = Scan(journal);
  ASSERT_EQ(scan.index.CopiesOf(0x40).size(), 1u);
  EXPECT_FALSE(scan.index.CopiesOf(0x40)[0].revoked);
}

// A transaction whose commit block never made it: its copies are kept but marked, and the "not newer than" query
// passes them over unless asked not to.
TEST(JournalScan, TransactionWithoutCommitIsMarked) {
  JournalBuilder journal(kBlock, 64);
  uint32_t p = journal.WriteTransaction(1, 20, {{100, PatternBlock(kBlock, 20)}}, true, 1600000000);
  journal.WriteTransaction(p, 21, {{100, PatternBlock(kBlock, 21)}, {101, PatternBlock(kBlock, 22)}}, false);
  const JournalScan scan = Scan(journal);
  EXPECT_EQ(scan.stats.transactionsWithoutCommit, 1u);
  EXPECT_EQ(scan.stats.copiesUncommitted, 2u);
  const auto copies = scan.index.CopiesOf(100);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].tid, 21u);
  EXPECT_FALSE(copies[0].committed);
  EXPECT_EQ(copies[0].commitSeconds, 0u);
  EXPECT_TRUE(copies[1].committed);
  EXPECT_EQ(copies[1].commitSeconds, 1600000000u);
  EXPECT_EQ(scan.index.NewestNotNewerThan(100, 21)->tid, 20u);
  EXPECT_EQ(scan.index.NewestNotNewerThan(100, 21, /*includeUncommitted=*/true)->tid, 21u);
  EXPECT_EQ(scan.index.NewestNotNewerThan(101, 21), nullptr);
}

// An old descriptor (tid 5) at 10 named positions 11..16. After a head reset, transaction 9 wrote its descriptor
// at 13, data at 14 and 15 and its commit at 16. Only positions 11 and 12 still hold tid 5's copies.
TEST(JournalScan, DropsCopiesWhosePositionsWereOverwritten) {
  JournalBuilder journal(kBlock, 64);
  std::vector<testing::Journalled> old;
  for (uint32_t k = 0; k < 6; ++k) old.push_back({1000 + k, PatternBlock(kBlock, 50 + k)});
  journal.WriteTransaction(10, 5, old);
  journal.WriteTransaction(13, 9, {{2000, PatternBlock(kBlock, 90)}, {2001, PatternBlock(kBlock, 91)}});

  const JournalScan scan = Scan(journal);
  EXPECT_EQ(scan.stats.copiesOverwrittenByMetadata, 2u);  // positions 13 (descriptor) and 16 (commit)
  EXPECT_EQ(scan.stats.copiesOverwrittenByData, 2u);      // positions 14 and 15
  EXPECT_EQ(scan.stats.copiesKept, 4u);
  for (uint32_t k = 0; k < 6; ++k) {
    const auto copies = scan.index.CopiesOf(1000 + k);
    if (k < 2) {
      ASSERT_EQ(copies.size(), 1u) << k;
      EXPECT_EQ(ReadCopy(journal, copies[0]), old[k].data);
      EXPECT_TRUE(copies[0].committed);  // its commit block at 17 survived
    } else {
      EXPECT_TRUE(copies.empty()) << k;
    }
  }
  EXPECT_EQ(ReadCopy(journal, scan.index.CopiesOf(2000)[0]), PatternBlock(kBlock, 90));
  EXPECT_EQ(ReadCopy(journal, scan.index.CopiesOf(2001)[0]), PatternBlock(kBlock, 91));
}

// The whole area is read whatever s_start says: after a clean unmount (0), and with live transactions (RECOVER).
TEST(JournalScan, ReadsOldAndLiveTransactionsAlike) {
  for (uint32_t start : {0u, 1u, 4u}) {
    SCOPED_TRACE(start);
    JournalBuilder journal(kBlock, 64);
    const uint32_t p = journal.WriteTransaction(1, 2, {{100, PatternBlock(kBlock, 1)}});
    journal.WriteTransaction(p, 3, {{100, PatternBlock(kBlock, 2)}});
    journal.SetSuperblockField(0x18, 4);
    journal.SetSuperblockField(0x1C, start);
    EXPECT_EQ(Scan(journal).index.CopiesOf(100).size(), 2u);
  }
}

TEST(JournalScan, UnreadableBlocksAndBadSuperblocks) {
  JournalBuilder journal(kBlock, 64);
  journal.WriteTransaction(1, 2, {{100, PatternBlock(kBlock, 1)}, {101, PatternBlock(kBlock, 2)}});
  journal.unreadable = {3};  // the copy of block 101
  JournalScan scan = Scan(journal);
  EXPECT_EQ(scan.stats.unreadableBlocks, 1u);
  EXPECT_EQ(scan.stats.copiesUnreadable, 1u);
  EXPECT_EQ(scan.index.CopiesOf(100).size(), 1u);
  EXPECT_TRUE(scan.index.CopiesOf(101).empty());

  journal.unreadable = {0};
  EXPECT_EQ(Scan(journal).status, JournalScanStatus::UnreadableSuperblock);
  journal.unreadable.clear();
  EXPECT_EQ(ScanJournal(4096, 64, journal.Reader()).status, JournalScanStatus::UnreadableSuperblock);
  journal.SetSuperblockField(0x0C, 2048);
  scan = Scan(journal);
  EXPECT_EQ(scan.status, JournalScanStatus::BadSuperblock);
  EXPECT_EQ(scan.superblockCheck, JournalSuperblockCheck::BlockSizeMismatch);
}

// Descriptors whose tags outnumber the log, positions past a cut log, and a stop request.
TEST(JournalScan, BoundsLongDescriptorsCutLogsAndStops) {
  JournalBuilder journal(kBlock, 8);  // log positions 1..7
  std::vector<JournalTagSpec> tags;
  for (uint32_t k = 0; k < 20; ++k) tags.push_back({300 + k, k ? kJournalTagSameUuid : 0u});
  tags.back().flags |= kJournalTagLast;
  journal.WriteDescriptor(1, 1, tags);
  JournalScan scan = Scan(journal);
  EXPECT_EQ(scan.stats.tags, 20u);
  EXPECT_EQ(scan.stats.copiesBeyondLog, 14u);  // only 6 positions follow the descriptor before it comes round
  EXPECT_EQ(scan.index.size(), 6u);

  JournalBuilder longer(kBlock, 64);
  longer.WriteTransaction(1, 1, {{100, PatternBlock(kBlock, 1)}, {101, PatternBlock(kBlock, 2)}});
  longer.WriteTransaction(30, 2, {{200, PatternBlock(kBlock, 3)}});
  JournalScanLimits limits;
  limits.maxLogBlocks = 2;  // positions 1 and 2 only
  scan = ScanJournal(kBlock, 64, longer.Reader(), nullptr, limits);
  EXPECT_TRUE(scan.stats.logCut);
  EXPECT_EQ(scan.stats.logBlocks, 2u);
  EXPECT_EQ(scan.stats.copiesBeyondLog, 1u);
  EXPECT_EQ(scan.index.size(), 1u);

  std::atomic<bool> stop{true};
  scan = ScanJournal(kBlock, 64, longer.Reader(), &stop);
  EXPECT_EQ(scan.status, JournalScanStatus::Stopped);
  EXPECT_TRUE(scan.index.empty());
}

// A superblock that claims 64 blocks in a 32-block journal file: the log still wraps at 64, so a transaction
// running past block 31 loses the copies beyond it instead of taking blocks 1 and 2 for them.
TEST(JournalScan, JournalFileShorterThanItsSuperblockSays) {
  JournalBuilder journal(kBlock, 64);
  journal.WriteTransaction(30, 4, {{100, PatternBlock(kBlock, 1)}, {101, PatternBlock(kBlock, 2)}});
  journal.WriteTransaction(1, 3, {{200, PatternBlock(kBlock, 3)}}, false);  // data at 2
  const JournalScan scan = Scan(journal, 32);
  EXPECT_EQ(scan.status, JournalScanStatus::Scanned);
  EXPECT_TRUE(scan.stats.logCut);
  EXPECT_EQ(scan.stats.logBlocks, 31u);
  EXPECT_EQ(scan.stats.copiesBeyondLog, 1u);
  ASSERT_EQ(scan.index.CopiesOf(100).size(), 1u);
  EXPECT_EQ(scan.index.CopiesOf(100)[0].journalBlock, 31u);
  EXPECT_TRUE(scan.index.CopiesOf(101).empty());
  ASSERT_EQ(scan.index.CopiesOf(200).size(), 1u);
  EXPECT_EQ(scan.index.CopiesOf(200)[0].journalBlock, 2u);
}

// Blocks in the fast-commit area at the end of the journal are not part of the log.
TEST(JournalScan, LeavesTheFastCommitAreaOut) {
  JournalBuilder journal(kBlock, 300, kJournalIncompatFastCommit);
  journal.SetSuperblockField(0x54, 0);  // 0 means 256 blocks: positions 44..299
  journal.WriteTransaction(1, 1, {{100, PatternBlock(kBlock, 1)}});
  journal.WriteTransaction(100, 2, {{200, PatternBlock(kBlock, 2)}});
  const JournalScan scan = Scan(journal);
  EXPECT_EQ(scan.area.end, 44u);
  EXPECT_EQ(scan.index.CopiesOf(100).size(), 1u);
  EXPECT_TRUE(scan.index.CopiesOf(200).empty());
}

}  // namespace
}  // namespace sm::ext2

namespace sm::ext2 {
namespace {

// The transactions a replay would apply: from s_sequence on while each next one is committed, across 2^32, and
// none when the log is empty.
TEST(JournalScan, CountsTheCommittedTransactionsNotYetApplied) {
  struct Case {
    const char* name;
    uint32_t sequence, start;
    std::vector<std::pair<uint32_t, bool>> transactions;  // tid, committed
    uint32_t unapplied;
  };
  const std::vector<Case> cases = {
      {"clean log", 7, 0, {{7, true}, {8, true}}, 0},
      {"two live", 7, 1, {{7, true}, {8, true}}, 2},
      {"older ones before", 7, 1, {{5, true}, {6, true}, {7, true}}, 1},
      {"across 2^32", 0xFFFFFFFF, 1, {{0xFFFFFFFF, true}, {0, true}, {1, true}}, 3},
      {"ends at a gap", 7, 1, {{7, true}, {9, true}}, 1},
      {"ends without a commit", 7, 1, {{7, true}, {8, false}, {9, true}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBuilder journal(kBlock, 64);
    uint32_t position = 1;
    for (const auto& [tid, committed] : c.transactions)
      position = journal.WriteTransaction(position, tid, {{100, PatternBlock(kBlock, tid)}}, committed);
    journal.SetSuperblockField(0x18, c.sequence);
    journal.SetSuperblockField(0x1C, c.start);
    EXPECT_EQ(CountUnappliedTransactions(Scan(journal)), c.unapplied);
  }
}

}  // namespace
}  // namespace sm::ext2
