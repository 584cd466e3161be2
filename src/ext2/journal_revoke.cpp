// journal_revoke.cpp --- the records of a journal revoke block: blocks whose older copies replay must skip.
#include "ext2/journal_revoke.h"

#include "ext2/journal_format.h"

namespace sm::ext2 {
namespace {

constexpr size_t kRevokeHeaderSize = 16;

}  // namespace

RevokeCheck DecodeRevokeRecords(std::span<const uint8_t> block, uint32_t featureIncompat,
                                std::vector<uint64_t>& blocks) {
  if (block.size() < kRevokeHeaderSize) return RevokeCheck::TooShort;
  const uint64_t count = loadBe32(block, 12);
  if (count > block.size() - JournalTailSize(featureIncompat)) return RevokeCheck::CountTooLarge;
  const size_t recordSize = (featureIncompat & kJournalIncompat64Bit) ? 8 : 4;
  for (size_t offset = kRevokeHeaderSize; offset + recordSize <= count; offset += recordSize)
    blocks.push_back(recordSize == 8 ? loadBe64(block, offset) : loadBe32(block, offset));
  return RevokeCheck::Accepted;
}

}  // namespace sm::ext2
