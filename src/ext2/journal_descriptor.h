// journal_descriptor.h --- the tag array of a journal descriptor block: which file-system blocks follow it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sm::ext2 {

// One tag: the file-system block whose copy sits at the matching position after the descriptor.
struct JournalTag {
  uint64_t fsBlock = 0;  // t_blocknr, with t_blocknr_high above it under 64bit
  uint32_t flags = 0;    // kJournalTag* flags
};

// Why the tag array ended.
enum class DescriptorEnd {
  LastTag,    // a tag carried LAST_TAG
  BlockFull,  // the next tag (or its UUID) would pass the usable end of the block
};

// Appends the tags of descriptor `block` (a whole journal block, header included) to `tags`, decoded for the
// journal's incompatible features. A tag without SAME_UUID is followed by a 16-byte UUID; with csum v2/v3 the last
// four bytes of the block are a checksum, not tags. At most (block size − 12) / 8 tags are appended.
DescriptorEnd DecodeDescriptorTags(std::span<const uint8_t> block, uint32_t featureIncompat,
                                   std::vector<JournalTag>& tags);

}  // namespace sm::ext2
