// Tests of the journal's block decoders: superblock, descriptor tags of every size, revoke records, commit times.
#include "ext2/journal_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ext2/journal_commit.h"
#include "ext2/journal_descriptor.h"
#include "ext2/journal_revoke.h"
#include "journal_builder.h"

namespace sm::ext2 {
namespace {

using testing::JournalBuilder;
using testing::JournalTagSpec;

// Short aliases for the feature bits, so the case tables below stay on one line each.
constexpr uint32_t k64 = kJournalIncompat64Bit;
constexpr uint32_t kV2 = kJournalIncompatCsumV2;
constexpr uint32_t kV3 = kJournalIncompatCsumV3;

// The table pins the tag size for each feature set: 8 bytes plain, 12 with 64bit, 10 and 14 with
// csum v2, and a flat 16 with csum v3 whatever 64bit says; the revoke bit alone changes nothing.
TEST(JournalFormat, TagSizeFollowsFeatures) {
  const struct {
    uint32_t incompat;
    uint32_t tagSize;
    // Bytes kept back at the end of a block as the checksum tail; 4 whenever v2 or v3 is set, else
    // 0.
    uint32_t tail;
  } cases[] = {
      {0, 8, 0},          {kJournalIncompatRevoke, 8, 0}, {k64, 12, 0}, {kV2, 10, 4}, {kV2 | k64, 14, 4}, {kV3, 16, 4},
      {kV3 | k64, 16, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.incompat);
    EXPECT_EQ(JournalTagSize(c.incompat), c.tagSize);
    EXPECT_EQ(JournalTailSize(c.incompat), c.tail);
  }
}

// The builder's v2 superblock gives block size 1024, 64 blocks, s_first 1 and UUID bytes A0 to AF;
// fields at 0x18 and 0x1C are overwritten to check that sequence and start come from those
// offsets.
TEST(JournalFormat, DecodesSuperblockV2AndIgnoresFeatureBytesOfV1) {
  JournalBuilder v2(1024, 64, kJournalIncompatRevoke | k64);
  v2.SetSuperblockField(0x18, 0x12345678);
  v2.SetSuperblockField(0x1C, 7);
  JournalSuperblock sb = DecodeJournalSuperblock(v2.Block(0));
  EXPECT_EQ(sb.header.magic, kJournalMagic);
  EXPECT_EQ(sb.header.blockType, 4u);
  EXPECT_EQ(sb.blockSize, 1024u);
  EXPECT_EQ(sb.maxLen, 64u);
  EXPECT_EQ(sb.first, 1u);
  EXPECT_EQ(sb.sequence, 0x12345678u);
  EXPECT_EQ(sb.start, 7u);
  EXPECT_EQ(sb.featureIncompat, kJournalIncompatRevoke | k64);
  EXPECT_EQ(sb.uuid[0], 0xA0);
  EXPECT_EQ(sb.uuid[15], 0xAF);

  // A v1 superblock (block type 3) with the 64bit bit written at 0x28 must still decode with no
  // incompatible features and pass the check.
  JournalBuilder v1(1024, 64, 0, /*v2=*/false);
  v1.SetSuperblockField(0x28, k64);  // bytes that a v1 superblock does not define
  sb = DecodeJournalSuperblock(v1.Block(0));
  EXPECT_EQ(sb.header.blockType, 3u);
  EXPECT_EQ(sb.featureIncompat, 0u);
  EXPECT_EQ(CheckJournalSuperblock(sb, 1024, 64), JournalSuperblockCheck::Accepted);
}

// Each case overwrites one 32-bit superblock field: 0x00 magic, 0x04 block type, 0x0C block size,
// 0x10 s_maxlen, 0x14 s_first, 0x28 incompatible features. It then checks against the given
// filesystem block size and journal length. For example, s_first 40 in a 32-block journal leaves
// no log, so the check gives LengthTooSmall.
TEST(JournalFormat, SuperblockChecksGiveTheirReason) {
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
    uint32_t fsBlockSize;
    uint32_t journalBlocks;
    JournalSuperblockCheck expected;
  } cases[] = {
      {"sound", 0x0C, 1024, 1024, 64, JournalSuperblockCheck::Accepted},
      {"journal file longer than s_maxlen", 0x0C, 1024, 1024, 1000, JournalSuperblockCheck::Accepted},
      {"s_maxlen past the journal file is clamped", 0x10, 5000, 1024, 64, JournalSuperblockCheck::Accepted},
      {"bad magic", 0x00, 0xC03B3999, 1024, 64, JournalSuperblockCheck::BadMagic},
      {"descriptor, not superblock", 0x04, 1, 1024, 64, JournalSuperblockCheck::NotASuperblock},
      {"block size differs", 0x0C, 4096, 1024, 64, JournalSuperblockCheck::BlockSizeMismatch},
      {"s_first zero", 0x14, 0, 1024, 64, JournalSuperblockCheck::LengthTooSmall},
      {"s_first at s_maxlen", 0x14, 64, 1024, 64, JournalSuperblockCheck::LengthTooSmall},
      {"s_first past the journal file", 0x14, 40, 1024, 32, JournalSuperblockCheck::LengthTooSmall},
      {"unknown incompatible feature", 0x28, 0x40, 1024, 64, JournalSuperblockCheck::UnknownIncompatFeature},
      {"fast-commit area of 256 eats the log", 0x28, kJournalIncompatFastCommit, 1024, 64,
       JournalSuperblockCheck::FastCommitTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JournalBuilder journal(1024, 64);
    journal.SetSuperblockField(c.offset, c.value);
    const JournalSuperblock sb = DecodeJournalSuperblock(journal.Block(0));
    // On failure the reason text is printed too, so the trace names the check that fired.
    EXPECT_EQ(CheckJournalSuperblock(sb, c.fsBlockSize, c.journalBlocks), c.expected)
        << JournalSuperblockCheckText(CheckJournalSuperblock(sb, c.fsBlockSize, c.journalBlocks));
  }
}

// 0x54 holds the fast-commit length. In a 64-block journal with 10 fast-commit blocks, the log
// runs from s_first 1 up to but not including 54. Advance wraps past the end back to s_first: 53 +
// 3 gives 54, 55, 56, which wrap to 1, 2, 3.
TEST(JournalFormat, LogAreaLeavesOutTheFastCommitBlocksAndWraps) {
  JournalBuilder journal(1024, 64, kJournalIncompatFastCommit);
  journal.SetSuperblockField(0x54, 10);
  const JournalSuperblock sb = DecodeJournalSuperblock(journal.Block(0));
  ASSERT_EQ(CheckJournalSuperblock(sb, 1024, 64), JournalSuperblockCheck::Accepted);
  const JournalLogArea area = LogAreaOf(sb);
  EXPECT_EQ(area.first, 1u);
  EXPECT_EQ(area.end, 54u);
  EXPECT_EQ(area.Advance(52, 1), 53u);
  EXPECT_EQ(area.Advance(53, 1), 1u);
  EXPECT_EQ(area.Advance(53, 3), 3u);
  EXPECT_EQ(area.Advance(10, 53), 10u);  // once round the whole area
}

// Every tag size: block numbers (with the high half only under 64bit), flags, and the UUID after tags without
// SAME_UUID wherever they are.
TEST(JournalFormat, DescriptorTagsOfEverySizeWithUuidsAnywhere) {
  // Each tag k gets k + 1 in its high 32 bits and 1000 + k in its low half. Tag 1 carries ESCAPE
  // and tag 3 carries LAST. Only the tags listed in a placement carry a 16-byte UUID.
  const uint32_t featureSets[] = {0, k64, kV2, kV2 | k64, kV3, kV3 | k64};
  const std::vector<std::vector<uint32_t>> uuidPlacements = {{0}, {0, 1, 2, 3}, {0, 2}};
  for (uint32_t incompat : featureSets) {
    for (const auto& withUuid : uuidPlacements) {
      SCOPED_TRACE(::testing::Message() << "features " << incompat << ", UUIDs " << withUuid.size());
      JournalBuilder journal(1024, 16, incompat);
      std::vector<JournalTagSpec> tags;
      for (uint32_t k = 0; k < 4; ++k) {
        // A tag whose index is listed has SAME_UUID cleared, so the decoder must skip the UUID
        // that follows it.
        uint32_t flags = std::count(withUuid.begin(), withUuid.end(), k) ? 0 : kJournalTagSameUuid;
        if (k == 1) flags |= kJournalTagEscape;
        if (k == 3) flags |= kJournalTagLast;
        tags.push_back({(uint64_t{k + 1} << 32) | (1000 + k), flags});
      }
      journal.WriteDescriptor(1, 9, tags);
      std::vector<JournalTag> decoded;
      EXPECT_EQ(DecodeDescriptorTags(journal.Block(1), incompat, decoded), DescriptorEnd::LastTag);
      ASSERT_EQ(decoded.size(), 4u);
      for (uint32_t k = 0; k < 4; ++k) {
        // Without 64bit the tag has no high half, so only 1000 + k may come back.
        const uint64_t high = (incompat & k64) ? uint64_t{k + 1} << 32 : 0;
        EXPECT_EQ(decoded[k].fsBlock, high | (1000 + k));
        EXPECT_EQ(decoded[k].flags, tags[k].flags);
      }
    }
  }
}

// A descriptor filled to its end without LAST_TAG: with csum v2 + 64bit (14-byte tags) one more tag would fit in
// the last four bytes were they not the checksum tail.
TEST(JournalFormat, DescriptorWithoutLastTagEndsBeforeTheChecksumTail) {
  // The usable area is the block less a 12-byte header, the 16-byte UUID of tag 0 and any 4-byte
  // tail. With v2 + 64bit that is 1020 - 28 = 992 bytes, which holds 70 tags of 14 bytes.
  const struct {
    uint32_t incompat;
    size_t expectedTags;
  } cases[] = {
      {0, (1024 - 12 - 16) / 8},           // 124 tags of 8 bytes, then no room
      {kV2 | k64, (1020 - 12 - 16) / 14},  // 70 tags; a 71st would end at 1022, inside the tail
      {kV3, (1020 - 12 - 16) / 16},        // 62
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.incompat);
    JournalBuilder journal(1024, 16, c.incompat);
    std::vector<JournalTagSpec> tags;
    // Only tag 0 lacks SAME_UUID, so the only UUID is the one after it.
    for (size_t k = 0; k < 200; ++k) tags.push_back({500 + k, k == 0 ? 0u : kJournalTagSameUuid});
    // Write as many as fit in the whole block; the decoder must stop where the usable part ends.
    const size_t tagSize = JournalTagSize(c.incompat);
    // This fills the whole block without regard to the tail. With v2 + 64bit that is 996 / 14 = 71
    // tags, one more than the decoder may read. For plain and v3 features the count matches the
    // expected one.
    tags.resize((1024 - 12 - 16) / tagSize);
    journal.WriteDescriptor(1, 3, tags);
    std::vector<JournalTag> decoded;
    EXPECT_EQ(DecodeDescriptorTags(journal.Block(1), c.incompat, decoded), DescriptorEnd::BlockFull);
    EXPECT_EQ(decoded.size(), c.expectedTags);
  }
}

// The count includes the 16-byte header. Records are 4 bytes, or 8 under 64bit, and only whole
// records are read. A count of 23 covers one record and three stray bytes, so only 17 comes back.
// Counts that reach past the block or into the v3 tail are refused.
TEST(JournalFormat, RevokeRecordsOfFourAndEightBytesAndBadCounts) {
  const struct {
    const char* what;
    uint32_t incompat;
    int64_t rCount;  // -1: the true count
    RevokeCheck expected;
    std::vector<uint64_t> expectedBlocks;
  } cases[] = {
      {"4-byte records", 0, -1, RevokeCheck::Accepted, {17, 0xFFFFFFF0, 3}},
      {"8-byte records", k64, -1, RevokeCheck::Accepted, {17, 0x1234FFFFFFF0, 3}},
      {"count of the header alone", 0, 16, RevokeCheck::Accepted, {}},
      {"count below the header", 0, 4, RevokeCheck::Accepted, {}},
      {"count cuts a record", 0, 16 + 4 + 3, RevokeCheck::Accepted, {17}},
      {"count past the block", 0, 1028, RevokeCheck::CountTooLarge, {}},
      {"count into the checksum tail", kV3, 1024, RevokeCheck::CountTooLarge, {}},
      {"count up to the checksum tail", kV3, 1020, RevokeCheck::Accepted, {17, 0xFFFFFFF0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JournalBuilder journal(1024, 16, c.incompat);
    // The second block number uses bits above 32 only when records are 8 bytes wide, since a
    // 4-byte record cannot hold them.
    const uint64_t second = (c.incompat & k64) ? 0x1234FFFFFFF0 : 0xFFFFFFF0;
    journal.WriteRevoke(1, 5, {17, second, 3}, c.rCount);
    std::vector<uint64_t> blocks;
    EXPECT_EQ(DecodeRevokeRecords(journal.Block(1), c.incompat, blocks), c.expected);
    // Records past the three written read as block 0 when the count claims them.
    if (c.rCount == 1020) blocks.resize(3);
    EXPECT_EQ(blocks, c.expectedBlocks);
  }
}

// TID 0xFFFFFFFE and 999999999 nanoseconds test the top of both ranges. The stored 64-bit seconds
// are decoded so that a value found only in the high half is moved down, while a value with both
// halves set is kept whole.
TEST(JournalFormat, CommitTimeIncludingDebugfsHighHalfSeconds) {
  const struct {
    uint64_t stored;
    uint64_t seconds;
  } cases[] = {
      {1797097296, 1797097296},                  // as the kernel writes it
      {uint64_t{1797097296} << 32, 1797097296},  // debugfs' 32-bit store into the high half
      {0x1'2345'6789, 0x1'2345'6789},            // past 2106: both halves set
      {0, 0},
  };
  for (const auto& c : cases) {
    JournalBuilder journal(1024, 16);
    journal.WriteCommit(2, 0xFFFFFFFE, c.stored, 999999999);
    const JournalCommit commit = DecodeJournalCommit(journal.Block(2));
    EXPECT_EQ(commit.tid, 0xFFFFFFFEu);
    EXPECT_EQ(commit.seconds, c.seconds);
    EXPECT_EQ(commit.nanoseconds, 999999999u);
  }
}

// Comparison is modular: 0 is newer than 0xFFFFFFFF, and 5 is newer than 0xFFFFFFF0 because it
// lies 21 steps ahead. An equal TID is never newer.
TEST(JournalFormat, TidComparisonWrapsAt32Bits) {
  EXPECT_TRUE(TidNewer(2, 1));
  EXPECT_FALSE(TidNewer(1, 1));
  EXPECT_TRUE(TidNewer(0, 0xFFFFFFFF));
  EXPECT_TRUE(TidNewer(5, 0xFFFFFFF0));
  EXPECT_FALSE(TidNewer(0xFFFFFFF0, 5));
}

}  // namespace
}  // namespace sm::ext2
