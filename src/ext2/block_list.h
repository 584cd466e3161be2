// block_list.h --- the data blocks of one inode, in file order, holes included.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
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
    uint64_t firstBlock = 0;  // 0: a run of holes
    uint32_t count = 0;
  };

  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Entry `index`, or 0 beyond the end.
  uint64_t operator[](uint64_t index) const;
  const std::vector<Run>& runs() const { return runs_; }

  void Append(uint64_t block);
  void AppendHoles(uint64_t count);
  void clear();

  // An inode whose data lies in its own record (ext4's inline data) names no block: its bytes are kept here.
  bool isInline() const { return inline_; }
  const std::vector<uint8_t>& inlineBytes() const { return inlineBytes_; }
  void SetInline(std::vector<uint8_t> bytes) {
    inline_ = true;
    inlineBytes_ = std::move(bytes);
  }

  // Set when the map was damaged: a pointer outside the volume, an indirect or extent block met twice, an extent
  // tree that breaks its own rules. The entries it could not give are holes; copy-out counts such files.
  bool damaged() const { return damaged_; }
  void MarkDamaged() { damaged_ = true; }
  // Entries that name a block (not holes).
  uint64_t dataBlocks() const { return dataBlocks_; }
  // One past the last entry that names a block: a damaged file's data cannot reach further.
  uint64_t mappedEnd() const { return mappedEnd_; }

 private:
  std::vector<Run> runs_;
  uint64_t size_ = 0;
  uint64_t dataBlocks_ = 0;
  uint64_t mappedEnd_ = 0;
  bool damaged_ = false;
  bool inline_ = false;
  std::vector<uint8_t> inlineBytes_;
};

// How many entries of each level one indirect block maps: block size / 4.
inline uint32_t PointersPerBlock(const OpenVolume& volume) { return volume.blockSize() / 4; }

// Appends one data block: a hole for 0; a hole that marks the list damaged for a block outside the volume, or
// once the list holds as many data blocks as the volume has.
void AppendDataBlock(const OpenVolume& volume, uint64_t block, BlockList& list);

// Appends the blocks an indirect block of `depth` (1 single, 2 double, 3 triple) maps, until `list` holds
// `limit` entries. A pointer that is 0 or not below blocksCount, at any level, stands for a hole of the size it
// maps, so every later block keeps its offset. An indirect block already in `seen` (a loop, or a block shared by
// two places of the map) is a hole too and is not read again; it and out-of-volume pointers mark the list
// damaged. No more data blocks are appended than the volume has.
void AppendIndirectBlock(const OpenVolume& volume, uint32_t block, int depth, uint64_t limit, BlockList& list,
                         std::unordered_set<uint32_t>& seen);

// Rebuilds `list` for an inode already read: as many entries as its size covers, at most the reach of its map,
// from its extent tree when it has one, else from its block map. An inline inode gives the 60 bytes of i_block
// only (the rest of its data is in the part of the record these fields do not hold).
struct InodeFields;
void LoadBlockList(const OpenVolume& volume, const InodeFields& inode, BlockList& list);

// The first block number the inode's own record names past the volume's end: its twelve direct and three
// indirect pointers, or the entries of its extent root. Nothing else is read, so a walk can afford it for every
// file; blocks named deeper in the map are found when the map is loaded. nullopt when all lie inside.
std::optional<uint64_t> BlockPastVolumeInRecord(const OpenVolume& volume, const InodeFields& inode);

// Rebuilds `list` for inode N, inline data whole. Empty when the inode lies beyond the last group.
void LoadBlockList(const OpenVolume& volume, uint32_t inodeNumber, BlockList& list);
// The same, the inode read through `inodes` (a reader of the same volume).
class InodeReader;
void LoadBlockList(const OpenVolume& volume, InodeReader& inodes, uint32_t inodeNumber, BlockList& list);

}  // namespace sm::ext2
