// extent_tree.cpp --- an ext4 extent tree turned into a block list.
#include "ext2/extent_tree.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 12;

class ExtentWalk {
 public:
  ExtentWalk(const OpenVolume& volume, uint64_t limit, BlockList& list) : volume_(volume), limit_(limit), list_(list) {}

  // Walks the node in `node`; `expectedDepth` is what its parent's depth requires (-1 for the root).
  void Node(std::span<const uint8_t> node, int expectedDepth) {
    if (list_.size() >= limit_) return;
    const ExtentHeader header = DecodeExtentHeader(node);
    const size_t fit = node.size() < kHeaderSize ? 0 : (node.size() - kHeaderSize) / kEntrySize;
    if (header.magic != kExtentMagic || header.depth > kMaxExtentDepth || header.entries > fit ||
        (expectedDepth >= 0 && header.depth != expectedDepth)) {
      list_.MarkDamaged();
      return;
    }
    for (uint16_t e = 0; e < header.entries && list_.size() < limit_; ++e) {
      const size_t at = kHeaderSize + size_t{e} * kEntrySize;
      const uint32_t logical = loadLe32(node, at);
      if (header.depth == 0) {
        Leaf(logical, loadLe16(node, at + 4), (uint64_t{loadLe16(node, at + 6)} << 32) | loadLe32(node, at + 8));
      } else {
        Index((uint64_t{loadLe16(node, at + 8)} << 32) | loadLe32(node, at + 4), header.depth - 1);
      }
    }
  }

 private:
  void Leaf(uint32_t logical, uint16_t rawLength, uint64_t physical) {
    const bool uninitialized = rawLength > kMaxInitializedExtentLength;
    const uint32_t length = uninitialized ? rawLength - kMaxInitializedExtentLength : rawLength;
    if (logical < list_.size()) {
      // Extents are sorted and never overlap; one that goes back would give some blocks two places.
      list_.MarkDamaged();
      return;
    }
    list_.AppendHoles(std::min<uint64_t>(logical - list_.size(), limit_ - list_.size()));
    const uint64_t take = std::min<uint64_t>(length, limit_ - list_.size());
    if (uninitialized) {
      list_.AppendHoles(take);
      return;
    }
    if (physical == 0 || physical >= volume_.layout.blocksCount || take > volume_.layout.blocksCount - physical) {
      list_.MarkDamaged();
      list_.AppendHoles(take);
      return;
    }
    for (uint64_t k = 0; k < take; ++k) AppendDataBlock(volume_, physical + k, list_);
  }

  void Index(uint64_t child, int childDepth) {
    if (child == 0 || child >= volume_.layout.blocksCount || !seen_.insert(child).second) {
      list_.MarkDamaged();
      return;
    }
    std::vector<uint8_t> block(volume_.blockSize());
    ReadVolumeBlocks(volume_, child, 1, block);
    Node(block, childDepth);
  }

  const OpenVolume& volume_;
  const uint64_t limit_;
  BlockList& list_;
  std::unordered_set<uint64_t> seen_;
};

}  // namespace

ExtentHeader DecodeExtentHeader(std::span<const uint8_t> node) {
  ExtentHeader header;
  if (node.size() < kHeaderSize) return header;
  header.magic = loadLe16(node, 0);
  header.entries = loadLe16(node, 2);
  header.max = loadLe16(node, 4);
  header.depth = loadLe16(node, 6);
  return header;
}

void AppendExtentTree(const OpenVolume& volume, std::span<const uint8_t, 60> root, uint64_t limit, BlockList& list) {
  // Extents number a file's blocks in 32 bits: a size beyond that reach (a damaged i_size_high) maps nothing
  // more, and must not make the sparse tail below billions of runs long.
  limit = std::min<uint64_t>(limit, uint64_t{1} << 32);
  ExtentWalk walk(volume, limit, list);
  walk.Node(root, -1);
  // The size may reach past the last extent: a sparse tail.
  if (list.size() < limit) list.AppendHoles(limit - list.size());
}

}  // namespace sm::ext2
