// block_list.cpp --- turning an inode's block pointers into its ordered list of data blocks.
#include "ext2/block_list.h"

#include <algorithm>
#include <limits>

#include "ext2/extent_tree.h"
#include "ext2/inline_data.h"
#include "ext2/inode.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr uint32_t kMaxRunCount = std::numeric_limits<uint32_t>::max();

bool InsideVolume(const OpenVolume& volume, uint32_t block) { return block != 0 && block < volume.layout.blocksCount; }

// Entries one pointer of `depth` maps: 1 for a data block, n, n² or n³ for indirect blocks.
uint64_t Reach(uint32_t perBlock, int depth) {
  uint64_t reach = 1;
  for (int i = 0; i < depth; ++i) reach *= perBlock;
  return reach;
}

}  // namespace

void AppendDataBlock(const OpenVolume& volume, uint64_t block, BlockList& list) {
  if (block == 0) {
    list.AppendHoles(1);
  } else if (block >= volume.layout.blocksCount || list.dataBlocks() >= volume.layout.blocksCount) {
    // Outside the volume, or more data blocks than the volume has: the map is damaged, not the data.
    list.MarkDamaged();
    list.AppendHoles(1);
  } else {
    list.Append(block);
  }
}

uint64_t BlockList::operator[](uint64_t index) const {
  if (index >= size_) return 0;
  auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](uint64_t i, const Run& run) { return i < run.firstIndex; });
  const Run& run = *(it - 1);
  return run.firstBlock == 0 ? 0 : run.firstBlock + (index - run.firstIndex);
}

void BlockList::Append(uint64_t block) {
  if (block == 0) {
    AppendHoles(1);
    return;
  }
  ++dataBlocks_;
  mappedEnd_ = size_ + 1;
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.firstBlock != 0 && last.count < kMaxRunCount && last.firstBlock + last.count == block) {
      ++last.count;
      ++size_;
      return;
    }
  }
  runs_.push_back({size_, block, 1});
  ++size_;
}

void BlockList::AppendHoles(uint64_t count) {
  while (count > 0) {
    if (runs_.empty() || runs_.back().firstBlock != 0 || runs_.back().count == kMaxRunCount) {
      runs_.push_back({size_, 0, 0});
    }
    Run& last = runs_.back();
    const uint64_t take = std::min<uint64_t>(count, kMaxRunCount - last.count);
    last.count += static_cast<uint32_t>(take);
    size_ += take;
    count -= take;
  }
}

void BlockList::clear() {
  runs_.clear();
  size_ = 0;
  dataBlocks_ = 0;
  mappedEnd_ = 0;
  damaged_ = false;
  inline_ = false;
  inlineBytes_.clear();
}

void AppendIndirectBlock(const OpenVolume& volume, uint32_t block, int depth, uint64_t limit, BlockList& list,
                         std::unordered_set<uint32_t>& seen) {
  const uint32_t perBlock = PointersPerBlock(volume);
  if (list.size() >= limit) return;
  if (block == 0) {
    list.AppendHoles(std::min(Reach(perBlock, depth), limit - list.size()));
    return;
  }
  // A pointer outside the volume, or an indirect block met before (a loop, or two places sharing one block),
  // maps nothing this file can trust: its reach is a hole and the file is damaged.
  if (!InsideVolume(volume, block) || !seen.insert(block).second) {
    list.MarkDamaged();
    list.AppendHoles(std::min(Reach(perBlock, depth), limit - list.size()));
    return;
  }
  std::vector<uint8_t> buffer(volume.blockSize());
  ReadVolumeBlocks(volume, block, 1, buffer);
  for (uint32_t i = 0; i < perBlock && list.size() < limit; ++i) {
    const uint32_t entry = loadLe32(buffer, i * 4);
    if (depth == 1) {
      AppendDataBlock(volume, entry, list);
    } else {
      AppendIndirectBlock(volume, entry, depth - 1, limit, list, seen);
    }
  }
}

void LoadBlockList(const OpenVolume& volume, const InodeFields& inode, BlockList& list) {
  list.clear();
  const uint64_t bytes = InodeByteSize(inode, volume);
  const uint64_t sizeBlocks = bytes / volume.blockSize() + (bytes % volume.blockSize() != 0);
  // The inode's own flags decide, not the volume's feature word: a volume opened from a recovery-state file
  // knows only its layout numbers, and a tree without its magic number is caught as damage all the same.
  if ((inode.flags & kInodeFlagInlineData) != 0) {
    list.SetInline({inode.blockBytes.begin(), inode.blockBytes.end()});
    return;
  }
  // A symbolic link whose target fits in i_block keeps it there: its words are text, not block numbers, and read
  // as such they would give the bytes of some other block as the link's. A deleted one (size 0) maps nothing.
  if ((inode.mode & kInodeTypeMask) == kInodeTypeSymlink && (inode.flags & kInodeFlagExtents) == 0 &&
      bytes > 0 && bytes < inode.blockBytes.size()) {
    list.SetInline({inode.blockBytes.begin(), inode.blockBytes.begin() + static_cast<std::ptrdiff_t>(bytes)});
    return;
  }
  if ((inode.flags & kInodeFlagExtents) != 0) {
    AppendExtentTree(volume, inode.blockBytes, sizeBlocks, list);
    return;
  }
  const uint32_t perBlock = PointersPerBlock(volume);
  const uint64_t reach = kDirectBlocks + Reach(perBlock, 1) + Reach(perBlock, 2) + Reach(perBlock, 3);
  const uint64_t limit = std::min(reach, sizeBlocks);
  for (uint32_t i = 0; i < kDirectBlocks && list.size() < limit; ++i) AppendDataBlock(volume, inode.block[i], list);
  std::unordered_set<uint32_t> seen;
  for (int depth = 1; depth <= 3; ++depth) {
    AppendIndirectBlock(volume, inode.block[kDirectBlocks + depth - 1], depth, limit, list, seen);
  }
}

std::optional<uint64_t> BlockPastVolumeInRecord(const OpenVolume& volume, const InodeFields& inode) {
  const uint64_t blocks = volume.layout.blocksCount;
  if ((inode.flags & kInodeFlagInlineData) != 0) return std::nullopt;
  if ((inode.flags & kInodeFlagExtents) == 0) {
    for (uint32_t pointer : inode.block)
      if (pointer != 0 && pointer >= blocks) return pointer;
    return std::nullopt;
  }
  const std::span<const uint8_t> root(inode.blockBytes);
  constexpr uint16_t kExtentMagic = 0xF30A;
  constexpr uint16_t kUninitialized = 32768;
  if (loadLe16(root, 0) != kExtentMagic) return std::nullopt;  // a broken root is found when the map is loaded
  const uint16_t entries = std::min<uint16_t>(loadLe16(root, 2), 4);
  const bool leaves = loadLe16(root, 6) == 0;
  for (uint16_t e = 0; e < entries; ++e) {
    const size_t at = 12 + size_t{e} * 12;
    if (leaves) {
      const uint64_t start = (uint64_t{loadLe16(root, at + 6)} << 32) | loadLe32(root, at + 8);
      const uint16_t raw = loadLe16(root, at + 4);
      const uint64_t length = raw > kUninitialized ? raw - kUninitialized : raw;
      if (raw > kUninitialized) continue;  // read as zeros whatever it names
      if (start >= blocks) return start;
      if (length > blocks - start) return blocks;
    } else {
      const uint64_t child = (uint64_t{loadLe16(root, at + 8)} << 32) | loadLe32(root, at + 4);
      if (child >= blocks) return child;
    }
  }
  return std::nullopt;
}

namespace {

void LoadBlockListOf(const OpenVolume& volume, uint32_t inodeNumber, const std::optional<InodeFields>& inode,
                     BlockList& list) {
  list.clear();
  if (!inode) return;
  if ((inode->flags & kInodeFlagInlineData) != 0) {
    // The data is in the record: i_block, then the value of an extended attribute after the extra fields.
    std::vector<uint8_t> record;
    std::optional<std::vector<uint8_t>> data;
    if (ReadInodeRecord(volume, inodeNumber, record)) data = DecodeInlineData(record);
    if (!data) {
      list.SetInline({inode->blockBytes.begin(), inode->blockBytes.end()});
      list.MarkDamaged();
      return;
    }
    // A size beyond what the record holds is damage: the copy can only give what is there.
    if (InodeByteSize(*inode, volume) > data->size()) list.MarkDamaged();
    list.SetInline(std::move(*data));
    return;
  }
  LoadBlockList(volume, *inode, list);
}

}  // namespace

void LoadBlockList(const OpenVolume& volume, uint32_t inodeNumber, BlockList& list) {
  LoadBlockListOf(volume, inodeNumber, ReadInode(volume, inodeNumber), list);
}

void LoadBlockList(const OpenVolume& volume, InodeReader& inodes, uint32_t inodeNumber, BlockList& list) {
  LoadBlockListOf(volume, inodeNumber, inodes.Read(inodeNumber), list);
}

}  // namespace sm::ext2
