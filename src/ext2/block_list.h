// block_list.h --- the data blocks of one inode, in file order, holes included.
#pragma once

#include <cstdint>
#include <vector>

#include "ext2/ext2_volume.h"

namespace sm::ext2 {

// Entry k is the block that holds bytes [k × block size, (k + 1) × block size) of the inode's data; 0 stands for a
// hole (a block without data, read as zeros). The entries are stored as runs of consecutive blocks and of holes,
// so a large contiguous file costs a few runs instead of one number per block.
class BlockList {
 public:
  struct Run {
    uint64_t firstIndex = 0;  // entry number of the run's first block
    uint32_t firstBlock = 0;  // 0: a run of holes
    uint32_t count = 0;
  };

  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Entry `index`, or 0 beyond the end.
  uint32_t operator[](uint64_t index) const;
  const std::vector<Run>& runs() const { return runs_; }

  void Append(uint32_t block);
  void AppendHoles(uint64_t count);
  void clear();

 private:
  std::vector<Run> runs_;
  uint64_t size_ = 0;
};

// How many entries of each level one indirect block maps: block size / 4.
inline uint32_t PointersPerBlock(const OpenVolume& volume) { return volume.blockSize() / 4; }

// Appends the blocks an indirect block of `depth` (1 single, 2 double, 3 triple) maps, until `list` holds
// `limit` entries. A pointer that is 0 or not below blocksCount, at any level, stands for a hole of the size it
// maps, so every later block keeps its offset.
void AppendIndirectBlock(const OpenVolume& volume, uint32_t block, int depth, uint64_t limit, BlockList& list);

// Rebuilds `list` for inode N: as many entries as the inode's size covers, at most the reach of its map. Empty
// when the inode lies beyond the last group.
void LoadBlockList(const OpenVolume& volume, uint32_t inodeNumber, BlockList& list);

}  // namespace sm::ext2
