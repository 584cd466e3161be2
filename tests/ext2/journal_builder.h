// journal_builder.h --- hand-built journals for the journal reader's tests: a superblock, descriptors with tags of
// every size, data blocks (escaped where needed), revoke and commit blocks, written at chosen positions.
//
// Header-only because each test folder's binary is built from its *_test.cpp files alone.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "ext2/journal_format.h"
#include "ext2/journal_index.h"

namespace sm::ext2::testing {

inline void StoreBe16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v >> 8);
  b[off + 1] = static_cast<uint8_t>(v);
}

inline void StoreBe32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline void StoreBe64(std::vector<uint8_t>& b, size_t off, uint64_t v) {
  StoreBe32(b, off, static_cast<uint32_t>(v >> 32));
  StoreBe32(b, off + 4, static_cast<uint32_t>(v));
}

// A block of `size` bytes filled with a pattern that differs per `seed`.
inline std::vector<uint8_t> PatternBlock(uint32_t size, uint32_t seed) {
  std::vector<uint8_t> b(size);
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& byte : b) {
    x = x * 1103515245u + 12345;
    byte = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// One block a transaction journals.
struct Journalled {
  uint64_t fsBlock = 0;
  std::vector<uint8_t> data;
};

// A tag as written: a tag without kJournalTagSameUuid is followed by a 16-byte UUID.
struct JournalTagSpec {
  uint64_t fsBlock = 0;
  uint32_t flags = 0;
};

class JournalBuilder {
 public:
  JournalBuilder(uint32_t blockSize, uint32_t maxLen, uint32_t incompat = 0, bool v2 = true)
      : blockSize_(blockSize), maxLen_(maxLen), incompat_(incompat), blocks_(maxLen, std::vector<uint8_t>(blockSize)) {
    auto& sb = blocks_[0];
    Header(sb, v2 ? 4 : 3, 0);
    StoreBe32(sb, 0x0C, blockSize);
    StoreBe32(sb, 0x10, maxLen);
    StoreBe32(sb, 0x14, first_);
    StoreBe32(sb, 0x18, 1);
    if (v2) StoreBe32(sb, 0x28, incompat);
    for (int i = 0; i < 16; ++i) sb[0x30 + i] = static_cast<uint8_t>(0xA0 + i);
  }

  uint32_t blockSize() const { return blockSize_; }
  uint32_t maxLen() const { return maxLen_; }
  uint32_t first() const { return first_; }
  std::vector<uint8_t>& Block(uint32_t position) { return blocks_.at(position); }
  // Positions the reader fails on.
  std::set<uint32_t> unreadable;

  uint32_t Next(uint32_t position, uint32_t steps = 1) const {
    uint32_t p = position;
    for (uint32_t i = 0; i < steps; ++i) p = p + 1 == maxLen_ ? first_ : p + 1;
    return p;
  }

  // A descriptor holding `tags` exactly as given (flags included) at `position`; with csum v2/v3 a tail checksum.
  void WriteDescriptor(uint32_t position, uint32_t tid, const std::vector<JournalTagSpec>& tags) {
    auto& b = blocks_.at(position);
    std::fill(b.begin(), b.end(), uint8_t{0});
    Header(b, 1, tid);
    const uint32_t tagSize = JournalTagSize(incompat_);
    size_t off = kJournalHeaderSize;
    for (const auto& tag : tags) {
      StoreBe32(b, off, static_cast<uint32_t>(tag.fsBlock));
      if (incompat_ & kJournalIncompatCsumV3) {
        StoreBe32(b, off + 4, tag.flags);
        StoreBe32(b, off + 8, static_cast<uint32_t>(tag.fsBlock >> 32));
        StoreBe32(b, off + 12, 0x5A5A5A5A);  // a checksum the reader must not take for anything
      } else {
        StoreBe16(b, off + 4, 0x5A5A);
        StoreBe16(b, off + 6, static_cast<uint16_t>(tag.flags));
        if (incompat_ & kJournalIncompat64Bit) StoreBe32(b, off + 8, static_cast<uint32_t>(tag.fsBlock >> 32));
      }
      off += tagSize;
      if ((tag.flags & kJournalTagSameUuid) == 0) {
        for (int i = 0; i < 16; ++i) b[off + i] = static_cast<uint8_t>(0xA0 + i);
        off += 16;
      }
    }
    if (JournalTailSize(incompat_)) StoreBe32(b, blockSize_ - 4, 0xC5C5C5C5);
  }

  // A descriptor, its data blocks (escaped where they start with the magic) and, unless `commit` is false, the
  // commit block, written from `position` on with wrap-around. The UUID follows the first tag only. Returns the
  // position after the last block written.
  uint32_t WriteTransaction(uint32_t position, uint32_t tid, const std::vector<Journalled>& blocks, bool commit = true,
                            uint64_t commitSeconds = 0) {
    std::vector<JournalTagSpec> tags;
    uint32_t p = position;
    for (size_t k = 0; k < blocks.size(); ++k) {
      JournalTagSpec tag{blocks[k].fsBlock, k == 0 ? 0u : kJournalTagSameUuid};
      if (k + 1 == blocks.size()) tag.flags |= kJournalTagLast;
      p = Next(p);
      auto& data = blocks_.at(p);
      data = blocks[k].data;
      data.resize(blockSize_);
      if (loadBe32(data, 0) == kJournalMagic) {
        std::fill_n(data.begin(), 4, uint8_t{0});
        tag.flags |= kJournalTagEscape;
      }
      tags.push_back(tag);
    }
    WriteDescriptor(position, tid, tags);
    p = Next(p);
    if (!commit) return p;
    WriteCommit(p, tid, commitSeconds);
    return Next(p);
  }

  void WriteCommit(uint32_t position, uint32_t tid, uint64_t seconds, uint32_t nanoseconds = 0) {
    auto& b = blocks_.at(position);
    std::fill(b.begin(), b.end(), uint8_t{0});
    Header(b, 2, tid);
    StoreBe64(b, 0x30, seconds);
    StoreBe32(b, 0x38, nanoseconds);
  }

  // A revoke block; r_count counts the 16-byte header and the records unless `rCount` overrides it.
  void WriteRevoke(uint32_t position, uint32_t tid, const std::vector<uint64_t>& revoked, int64_t rCount = -1) {
    auto& b = blocks_.at(position);
    std::fill(b.begin(), b.end(), uint8_t{0});
    Header(b, 5, tid);
    const size_t record = (incompat_ & kJournalIncompat64Bit) ? 8 : 4;
    size_t off = 16;
    for (uint64_t block : revoked) {
      if (record == 8)
        StoreBe64(b, off, block);
      else
        StoreBe32(b, off, static_cast<uint32_t>(block));
      off += record;
    }
    StoreBe32(b, 12, rCount >= 0 ? static_cast<uint32_t>(rCount) : static_cast<uint32_t>(off));
  }

  void SetSuperblockField(size_t offset, uint32_t value) { StoreBe32(blocks_[0], offset, value); }

  ReadJournalBlockFn Reader() const {
    return [this](uint32_t logical, std::span<uint8_t> out) {
      if (logical >= blocks_.size() || out.size() != blockSize_ || unreadable.count(logical)) return false;
      std::copy(blocks_[logical].begin(), blocks_[logical].end(), out.begin());
      return true;
    };
  }

 private:
  static void Header(std::vector<uint8_t>& b, uint32_t type, uint32_t tid) {
    StoreBe32(b, 0, kJournalMagic);
    StoreBe32(b, 4, type);
    StoreBe32(b, 8, tid);
  }

  uint32_t blockSize_;
  uint32_t maxLen_;
  uint32_t incompat_;
  uint32_t first_ = 1;
  std::vector<std::vector<uint8_t>> blocks_;
};

}  // namespace sm::ext2::testing
