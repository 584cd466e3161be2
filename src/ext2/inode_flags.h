// inode_flags.h --- i_flags bits that both the inode decoders look at.
#pragma once

#include <cstdint>

namespace sm::ext2 {

inline constexpr uint32_t kInodeFlagExtents = 0x80000;        // i_block holds an extent tree
inline constexpr uint32_t kInodeFlagInlineData = 0x10000000;  // the data is in the inode itself

}  // namespace sm::ext2
