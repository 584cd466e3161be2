// journal_format.h --- the journal's block header and superblock, its feature flags and tag sizes.
//
// Everything in the journal is big-endian, the opposite of the rest of ext2/3.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sm::ext2 {

inline uint16_t loadBe16(std::span<const uint8_t> buf, size_t off) {
  return static_cast<uint16_t>((buf[off] << 8) | buf[off + 1]);
}

inline uint32_t loadBe32(std::span<const uint8_t> buf, size_t off) {
  return (static_cast<uint32_t>(buf[off]) << 24) | (static_cast<uint32_t>(buf[off + 1]) << 16) |
         (static_cast<uint32_t>(buf[off + 2]) << 8) | static_cast<uint32_t>(buf[off + 3]);
}

inline uint64_t loadBe64(std::span<const uint8_t> buf, size_t off) {
  return (static_cast<uint64_t>(loadBe32(buf, off)) << 32) | loadBe32(buf, off + 4);
}

inline constexpr uint32_t kJournalMagic = 0xC03B3998;
inline constexpr size_t kJournalHeaderSize = 12;

enum class JournalBlockType : uint32_t {
  Descriptor = 1,
  Commit = 2,
  SuperblockV1 = 3,
  SuperblockV2 = 4,
  Revoke = 5,
  FastCommit = 6,
};

// Incompatible features (journal superblock v2 only).
inline constexpr uint32_t kJournalIncompatRevoke = 0x1;
inline constexpr uint32_t kJournalIncompat64Bit = 0x2;
inline constexpr uint32_t kJournalIncompatAsyncCommit = 0x4;
inline constexpr uint32_t kJournalIncompatCsumV2 = 0x8;
inline constexpr uint32_t kJournalIncompatCsumV3 = 0x10;
inline constexpr uint32_t kJournalIncompatFastCommit = 0x20;
inline constexpr uint32_t kJournalIncompatKnown = 0x3F;

// Tag flags.
inline constexpr uint32_t kJournalTagEscape = 0x1;
inline constexpr uint32_t kJournalTagSameUuid = 0x2;
inline constexpr uint32_t kJournalTagDeleted = 0x4;
inline constexpr uint32_t kJournalTagLast = 0x8;

inline constexpr size_t kJournalUuidSize = 16;
inline constexpr size_t kJournalTailSize = 4;  // the checksum tail of descriptor and revoke blocks (csum v2/v3)

// The header every journal metadata block starts with.
struct JournalBlockHeader {
  /*0*/ uint32_t magic = 0;
  /*4*/ uint32_t blockType = 0;
  /*8*/ uint32_t sequence = 0;  // the transaction ID (tid)
};

// Decodes the header; `block` must hold at least kJournalHeaderSize bytes.
JournalBlockHeader DecodeJournalBlockHeader(std::span<const uint8_t> block);

// True when the block starts with the journal magic. Journalled copies never do (their magic is escaped), so such
// a block is journal metadata, old or live. False for blocks shorter than a header.
bool StartsWithJournalMagic(std::span<const uint8_t> block);

// The journal superblock (journal block 0).
struct JournalSuperblock {
  /*0x00*/ JournalBlockHeader header;
  /*0x0C*/ uint32_t blockSize = 0;
  /*0x10*/ uint32_t maxLen = 0;  // blocks in the journal; the log wraps here
  /*0x14*/ uint32_t first = 0;   // first block of the log area
  /*0x18*/ uint32_t sequence = 0;
  /*0x1C*/ uint32_t start = 0;  // 0: nothing to replay
  /*0x20*/ uint32_t errorNumber = 0;
  /*0x24*/ uint32_t featureCompat = 0;  // v2 only; zero in a v1 superblock
  /*0x28*/ uint32_t featureIncompat = 0;
  /*0x2C*/ uint32_t featureRoCompat = 0;
  /*0x30*/ uint8_t uuid[kJournalUuidSize] = {};
  /*0x50*/ uint8_t checksumType = 0;
  /*0x54*/ uint32_t fastCommitBlocks = 0;  // as stored; 0 means 256 when FAST_COMMIT is set
};

inline constexpr size_t kJournalSuperblockSize = 0x58;

// Decodes the fields above; `block` must hold at least kJournalSuperblockSize bytes. A v1 superblock has no
// feature fields: they are left zero whatever the bytes hold.
JournalSuperblock DecodeJournalSuperblock(std::span<const uint8_t> block);

enum class JournalSuperblockCheck {
  Accepted,
  TooShort,  // the buffer cannot hold a superblock
  BadMagic,
  NotASuperblock,          // block type neither 3 nor 4
  BlockSizeMismatch,       // differs from the file system's block size
  LengthTooSmall,          // s_maxlen below 2, or s_first not inside the journal
  UnknownIncompatFeature,  // a feature that may change the layout
  FastCommitTooLarge,      // the fast-commit area leaves no log
};

std::string_view JournalSuperblockCheckText(JournalSuperblockCheck check);

// Checks a decoded superblock against the file system's block size. `journalBlocks` is the journal file's length
// in blocks; a larger s_maxlen is not rejected (callers clamp it, as e2fsprogs does) but must leave s_first inside.
JournalSuperblockCheck CheckJournalSuperblock(const JournalSuperblock& sb, uint32_t fsBlockSize,
                                              uint32_t journalBlocks);

// Bytes per descriptor tag for a feature set: 8, 12 (64bit), 10 (csum v2), 14 (csum v2 + 64bit), 16 (csum v3).
uint32_t JournalTagSize(uint32_t featureIncompat);

// Bytes at the end of descriptor and revoke blocks that hold a checksum (4 with csum v2/v3, else 0).
uint32_t JournalTailSize(uint32_t featureIncompat);

// The log area: positions [first, end). `end` is s_maxlen less the fast-commit area: where the log wraps, even when
// the journal file is shorter (positions past its end cannot be read).
struct JournalLogArea {
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t length() const { return end > first ? end - first : 0; }
  // The position `steps` blocks after `position`, wrapping from `end` to `first`. `position` must be in the area.
  uint32_t Advance(uint32_t position, uint64_t steps) const;
};

// The log area of an accepted superblock.
JournalLogArea LogAreaOf(const JournalSuperblock& sb);

// Transaction IDs wrap at 2^32: `a` is newer than `b` when the signed difference a − b is positive.
inline bool TidNewer(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

}  // namespace sm::ext2
