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
  UnsupportedFeatures,         // an incompat feature this program cannot read
  InodesPerGroupTooLarge,      // more inodes per group than one inode bitmap can describe (8 × block size)
  InodesCountMismatch,         // s_inodes_count is not the group count × inodes per group
  TooManyBlocks,               // a block count of 2^48 or more, beyond what ext4 addresses
  BadDescriptorSize,           // 64bit volume whose descriptor size is not a power of two from 32 to 1024
};

// A short English description of a check result, for logs and test messages.
std::string_view SuperblockCheckText(SuperblockCheck check);

}  // namespace sm::ext2
