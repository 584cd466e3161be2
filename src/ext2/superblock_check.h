// superblock_check.h --- why a superblock was not taken.
#pragma once

#include <string_view>

namespace sm::ext2 {

enum class SuperblockCheck {
  Accepted,
  BadMagic,
  BadBlockSize,                // not 1, 2 or 4 KiB
  ZeroCount,                   // no blocks or no inodes
  ZeroPerGroup,                // no blocks or no inodes per group
  InodesPerGroupExceedsCount,  // a group with more inodes than the volume
  BlocksPerGroupTooLarge,      // more blocks than one block bitmap can describe (8 × block size)
  BadInodeSize,                // rev 1 inode size not a power of two from 128 up to the block size
};

// A short English description of a check result, for logs and test messages.
std::string_view SuperblockCheckText(SuperblockCheck check);

}  // namespace sm::ext2
