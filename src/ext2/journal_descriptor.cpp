// journal_descriptor.cpp --- the tag array of a journal descriptor block: which file-system blocks follow it.
#include "ext2/journal_descriptor.h"

#include "ext2/journal_format.h"

namespace sm::ext2 {

DescriptorEnd DecodeDescriptorTags(std::span<const uint8_t> block, uint32_t featureIncompat,
                                   std::vector<JournalTag>& tags) {
  const size_t tagSize = JournalTagSize(featureIncompat);
  const size_t tail = JournalTailSize(featureIncompat);
  if (block.size() < kJournalHeaderSize + tail) return DescriptorEnd::BlockFull;
  const size_t usableEnd = block.size() - tail;
  const bool csumV3 = (featureIncompat & kJournalIncompatCsumV3) != 0;
  const bool wide = (featureIncompat & kJournalIncompat64Bit) != 0;
  size_t offset = kJournalHeaderSize;
  // The same walk as replay's: a tag is read when it fits; its UUID is skipped even when that runs past the end,
  // which then ends the array.
  while (offset + tagSize <= usableEnd) {
    JournalTag tag;
    tag.fsBlock = loadBe32(block, offset);
    // The v3 tag has 32-bit flags at +4; the others keep a 16-bit checksum there and 16-bit flags at +6 (for the
    // classic 8-byte tag with a zero checksum half, both read the same).
    tag.flags = csumV3 ? loadBe32(block, offset + 4) : loadBe16(block, offset + 6);
    if (wide) tag.fsBlock |= uint64_t{loadBe32(block, offset + 8)} << 32;
    tags.push_back(tag);
    offset += tagSize;
    if ((tag.flags & kJournalTagSameUuid) == 0) offset += kJournalUuidSize;
    if (tag.flags & kJournalTagLast) return DescriptorEnd::LastTag;
  }
  return DescriptorEnd::BlockFull;
}

}  // namespace sm::ext2
