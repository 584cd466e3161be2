// journal_format.cpp --- the journal's block header and superblock, its feature flags and tag sizes.
#include "ext2/journal_format.h"

#include <algorithm>

namespace sm::ext2 {
namespace {

// Used when FAST_COMMIT is set but the superblock stores 0 as the size of the fast-commit area.
constexpr uint32_t kDefaultFastCommitBlocks = 256;

// Gives the blocks reserved for fast commits at the end of the journal: 0 without the feature,
// else the stored count, or 256 when that count is 0.
uint32_t FastCommitBlocks(const JournalSuperblock& sb) {
  if ((sb.featureIncompat & kJournalIncompatFastCommit) == 0) return 0;
  return sb.fastCommitBlocks != 0 ? sb.fastCommitBlocks : kDefaultFastCommitBlocks;
}

}  // namespace

JournalBlockHeader DecodeJournalBlockHeader(std::span<const uint8_t> block) {
  JournalBlockHeader h;
  // Magic, type and sequence sit at offsets 0, 4 and 8, big-endian; nothing here checks the span's
  // length.
  h.magic = loadBe32(block, 0);
  h.blockType = loadBe32(block, 4);
  h.sequence = loadBe32(block, 8);
  return h;
}

bool StartsWithJournalMagic(std::span<const uint8_t> block) {
  return block.size() >= kJournalHeaderSize && loadBe32(block, 0) == kJournalMagic;
}

JournalSuperblock DecodeJournalSuperblock(std::span<const uint8_t> block) {
  JournalSuperblock sb;
  sb.header = DecodeJournalBlockHeader(block);
  sb.blockSize = loadBe32(block, 0x0C);
  sb.maxLen = loadBe32(block, 0x10);
  sb.first = loadBe32(block, 0x14);
  sb.sequence = loadBe32(block, 0x18);
  sb.start = loadBe32(block, 0x1C);
  sb.errorNumber = loadBe32(block, 0x20);
  std::copy_n(block.begin() + 0x30, kJournalUuidSize, sb.uuid);
  // Version 1 superblocks end their meaningful part before the feature words; whatever is there is not a feature.
  if (sb.header.blockType == static_cast<uint32_t>(JournalBlockType::SuperblockV2)) {
    sb.featureCompat = loadBe32(block, 0x24);
    sb.featureIncompat = loadBe32(block, 0x28);
    sb.featureRoCompat = loadBe32(block, 0x2C);
    // The checksum type is a single byte, unlike the 32-bit words around it.
    sb.checksumType = block[0x50];
    sb.fastCommitBlocks = loadBe32(block, 0x54);
  }
  return sb;
}

std::string_view JournalSuperblockCheckText(JournalSuperblockCheck check) {
  // Any value outside the enum falls through to "unknown".
  switch (check) {
    case JournalSuperblockCheck::Accepted:
      return "accepted";
    case JournalSuperblockCheck::TooShort:
      return "block too short for a journal superblock";
    case JournalSuperblockCheck::BadMagic:
      return "no journal magic";
    case JournalSuperblockCheck::NotASuperblock:
      return "block type is not a journal superblock";
    case JournalSuperblockCheck::BlockSizeMismatch:
      return "journal block size differs from the file system's";
    case JournalSuperblockCheck::LengthTooSmall:
      return "journal length or first log block out of range";
    case JournalSuperblockCheck::UnknownIncompatFeature:
      return "unknown incompatible journal feature";
    case JournalSuperblockCheck::FastCommitTooLarge:
      return "fast-commit area leaves no log";
  }
  return "unknown";
}

JournalSuperblockCheck CheckJournalSuperblock(const JournalSuperblock& sb, uint32_t fsBlockSize,
                                              uint32_t journalBlocks) {
  // The file system's block size stands for the buffer's length: a block under 0x58 bytes cannot
  // hold the decoded fields.
  if (fsBlockSize < kJournalSuperblockSize) return JournalSuperblockCheck::TooShort;
  if (sb.header.magic != kJournalMagic) return JournalSuperblockCheck::BadMagic;
  if (sb.header.blockType != static_cast<uint32_t>(JournalBlockType::SuperblockV1) &&
      sb.header.blockType != static_cast<uint32_t>(JournalBlockType::SuperblockV2))
    return JournalSuperblockCheck::NotASuperblock;
  if (sb.blockSize != fsBlockSize) return JournalSuperblockCheck::BlockSizeMismatch;
  // s_first is checked against the smaller of s_maxlen and the file's length, so it must be
  // readable. Example: maxLen 4096 and journalBlocks 1024 give end 1024; first 1 passes, first
  // 2000 gives LengthTooSmall.
  const uint32_t end = std::min(sb.maxLen, journalBlocks);
  if (sb.maxLen < 2 || sb.first == 0 || sb.first >= end) return JournalSuperblockCheck::LengthTooSmall;
  if ((sb.featureIncompat & ~kJournalIncompatKnown) != 0) return JournalSuperblockCheck::UnknownIncompatFeature;
  const uint32_t fastCommit = FastCommitBlocks(sb);
  // first < end <= maxLen here, so the subtraction cannot wrap. Example: maxLen 1024, first 1 and
  // the default 256 give 256 < 1023, accepted.
  if (fastCommit >= sb.maxLen - sb.first)
    return JournalSuperblockCheck::FastCommitTooLarge;
  return JournalSuperblockCheck::Accepted;
}

uint32_t JournalTagSize(uint32_t featureIncompat) {
  // Csum v3 tags are 16 bytes with or without 64bit.
  if (featureIncompat & kJournalIncompatCsumV3) return 16;
  // The 12-byte tag with csum v2 grows by two bytes; without 64bit its last four (the high block number) go.
  uint32_t size = 12;
  if (featureIncompat & kJournalIncompatCsumV2) size += 2;
  // Example: csum v2 without 64bit gives 12 + 2 - 4 = 10; no flags at all give 12 - 4 = 8.
  return (featureIncompat & kJournalIncompat64Bit) ? size : size - 4;
}

uint32_t JournalTailSize(uint32_t featureIncompat) {
  return (featureIncompat & (kJournalIncompatCsumV2 | kJournalIncompatCsumV3)) ? kJournalTailSize : 0;
}

uint32_t JournalLogArea::Advance(uint32_t position, uint64_t steps) const {
  const uint64_t len = length();
  // An empty area has nowhere to move, so the position comes back unchanged.
  if (len == 0) return position;
  // Example: first 1, end 1024 (length 1023), position 1020, steps 5: (1019 + 5) % 1023 = 1, so
  // the result is 2, after 1023 wraps to 1.
  return first + static_cast<uint32_t>((uint64_t{position - first} + steps % len) % len);
}

JournalLogArea LogAreaOf(const JournalSuperblock& sb) {
  JournalLogArea area;
  area.first = sb.first;
  // min keeps the subtraction from wrapping when the fast-commit count exceeds s_maxlen. Example:
  // maxLen 1024 with the default 256 gives end 768.
  area.end = sb.maxLen - std::min(FastCommitBlocks(sb), sb.maxLen);
  // Raising end to first makes length() 0 rather than a wrapped count.
  if (area.end < area.first) area.end = area.first;
  return area;
}

}  // namespace sm::ext2
