// extent_tree.h --- an ext4 extent tree turned into a block list.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "ext2/block_list.h"
#include "ext2/ext2_volume.h"

namespace sm::ext2 {

inline constexpr uint16_t kExtentMagic = 0xF30A;
// The kernel never builds deeper trees; a deeper header is damage, and the bound keeps the walk short.
inline constexpr uint16_t kMaxExtentDepth = 5;
// An extent longer than this is uninitialized: allocated, but its data reads as zeros.
inline constexpr uint16_t kMaxInitializedExtentLength = 32768;

// The 12-byte header at the start of every node of the tree.
struct ExtentHeader {
  /*0*/ uint16_t magic = 0;
  /*2*/ uint16_t entries = 0;
  /*4*/ uint16_t max = 0;
  /*6*/ uint16_t depth = 0;  // 0: the entries are extents (a leaf); else index entries
};

ExtentHeader DecodeExtentHeader(std::span<const uint8_t> node);

// Appends the blocks of the extent tree whose root is `root` (the inode's 60 bytes of i_block), in file order,
// until `list` holds `limit` entries; logical blocks no extent covers are holes, and so is the tail up to `limit`.
// Uninitialized extents are holes (zeros). Damage marks the list and ends only what it touches: a node without
// the magic number or with more entries than fit, a depth above 5 or not one less than its parent's, a node block
// outside the volume or already visited (a loop), extents out of order or overlapping, an extent outside the
// volume (a hole of its length).
void AppendExtentTree(const OpenVolume& volume, std::span<const uint8_t, 60> root, uint64_t limit, BlockList& list);

}  // namespace sm::ext2
