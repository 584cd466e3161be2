// Tests of extent trees on hand-built nodes: leaves, indexes, uninitialized extents and every kind of damage.
#include "ext2/extent_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "disk/sector_source.h"
#include "partition/disk_context.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// With 1024-byte blocks a non-root node holds (1024 - 12) / 12 = 84 entries, and the 60-byte root
// holds 4.
constexpr uint32_t kBlockSize = 1024;
// Blocks 0 to 63 exist, so any block number of 64 or more lies outside the volume.
constexpr uint32_t kVolumeBlocks = 64;

struct Leaf {
  uint32_t logical;
  // For example, 32768 + 2 is an uninitialized extent of 2 blocks.
  uint16_t length;  // above 32768: uninitialized
  uint64_t physical;
};
struct Index {
  uint32_t logical;
  // Up to 48 bits: the low 32 bits are stored at +4 and the high 16 bits at +8.
  uint64_t child;
};

// A node: header, then leaf or index entries, in `out` (60 bytes for a root, a block for the others).
void WriteNode(std::span<uint8_t> out, uint16_t depth, const std::vector<Leaf>& leaves,
               const std::vector<Index>& indexes, uint16_t magic = kExtentMagic, int entriesOverride = -1) {
  // Zeroing first keeps unused entry slots and the rest of a block at zero.
  std::fill(out.begin(), out.end(), uint8_t{0});
  const uint16_t entries = static_cast<uint16_t>(depth == 0 ? leaves.size() : indexes.size());
  storeLe16(out, 0, magic);
  // entriesOverride lets a case claim more entries than were written, as in the 5-entry root case.
  storeLe16(out, 2, entriesOverride >= 0 ? static_cast<uint16_t>(entriesOverride) : entries);
  // The maximum is (size - 12) / 12: 4 for the 60-byte root, 84 for a 1024-byte block.
  storeLe16(out, 4, static_cast<uint16_t>((out.size() - 12) / 12));
  storeLe16(out, 6, depth);
  for (size_t i = 0; i < leaves.size(); ++i) {
    const size_t at = 12 + i * 12;
    storeLe32(out, at, leaves[i].logical);
    storeLe16(out, at + 4, leaves[i].length);
    // Leaf layout: logical block at +0, length at +4, high 16 bits of the start at +6, low 32 bits
    // at +8.
    storeLe16(out, at + 6, static_cast<uint16_t>(leaves[i].physical >> 32));
    storeLe32(out, at + 8, static_cast<uint32_t>(leaves[i].physical));
  }
  for (size_t i = 0; i < indexes.size(); ++i) {
    const size_t at = 12 + i * 12;
    storeLe32(out, at, indexes[i].logical);
    storeLe32(out, at + 4, static_cast<uint32_t>(indexes[i].child));
    storeLe16(out, at + 8, static_cast<uint16_t>(indexes[i].child >> 32));
  }
}

// limit is how many logical blocks the list covers; expected holds one value per logical block up
// to limit.
struct Case {
  const char* what;
  std::function<void(std::array<uint8_t, 60>& root, std::vector<uint8_t>& disk)> build;
  uint64_t limit;
  std::vector<uint32_t> expected;  // the list's entries, 0 for holes
  bool damaged;
};

std::span<uint8_t> BlockOf(std::vector<uint8_t>& disk, uint32_t block) {
  // Block 30 is bytes 30720 to 31743 of the disk.
  return std::span<uint8_t>(disk.data() + size_t{block} * kBlockSize, kBlockSize);
}

TEST(ExtentTreeTest, TurnsLeavesAndIndexesIntoFileOrderAndMarksEveryDamage) {
  const std::vector<Case> cases = {
      {"leaf in the inode, a hole between extents and a sparse tail",
       [](auto& root, auto&) {
         // Logical blocks 0 and 1 map to 10 and 11, and logical block 5 maps to 20. Logical blocks
         // 2 to 4 are a hole and 6 to 7 a sparse tail up to the limit of 8; none of this counts as
         // damage.
         WriteNode(root, 0, {{0, 2, 10}, {5, 1, 20}}, {});
       },
       8,
       {10, 11, 0, 0, 0, 20, 0, 0},
       false},
      {"the size cuts the last extent",
       [](auto& root, auto&) {
         WriteNode(root, 0, {{0, 5, 10}}, {});
       },
       3,
       {10, 11, 12},
       false},
      {"uninitialized extent reads as zeros",
       [](auto& root, auto&) {
         // Logical block 0 is a plain hole and 1 to 2 are uninitialized; both read as 0 without
         // damage.
         WriteNode(root, 0, {{1, 32768 + 2, 10}}, {});
       },
       4,
       {0, 0, 0, 0},
       false},
      {"extent running past the volume's end is a hole",
       [](auto& root, auto&) {
         // The second extent covers blocks 63 and 64, and 64 is outside the volume. The whole
         // extent becomes holes, not just its last block, and the list is marked damaged.
         WriteNode(root, 0, {{0, 1, 5}, {1, 2, kVolumeBlocks - 1}}, {});
       },
       3,
       {5, 0, 0},
       true},
      {"extent with a 48-bit start outside the volume",
       [](auto& root, auto&) {
         // Reading only the low 32 bits would give block 10, which is inside the volume, so this
         // case also shows that the high bits are used.
         WriteNode(root, 0, {{0, 2, (uint64_t{1} << 32) + 10}}, {});
       },
       2,
       {0, 0},
       true},
      {"root without the magic number",
       [](auto& root, auto&) {
         // A wrong magic number voids the whole root: every block becomes a hole.
         WriteNode(root, 0, {{0, 2, 10}}, {}, 0xF30B);
       },
       2,
       {0, 0},
       true},
      {"more entries than the root holds",
       [](auto& root, auto&) {
         // 5 entries claimed in a root that holds 4.
         WriteNode(root, 0, {{0, 2, 10}}, {}, kExtentMagic, 5);
       },
       2,
       {0, 0},
       true},
      {"depth 6",
       [](auto& root, auto&) {
         WriteNode(root, 6, {}, {{0, 30}});
       },
       2,
       {0, 0},
       true},
      {"extents out of order: the one going back is dropped",
       [](auto& root, auto&) {
         // Logical blocks 2 and 3 map to 10 and 11. The next extent goes back to logical block 0
         // and is dropped. Logical block 4 maps to 30.
         WriteNode(root, 0, {{2, 2, 10}, {0, 2, 20}, {4, 1, 30}}, {});
       },
       5,
       {0, 0, 10, 11, 30},
       true},
      {"index to a leaf block",
       [](auto& root, auto& disk) {
         WriteNode(root, 1, {}, {{0, 30}, {4, 31}});
         WriteNode(BlockOf(disk, 30), 0, {{0, 2, 10}}, {});
         // Block 31's leaves map logical blocks 4 and 6, leaving 2, 3 and 5 as holes.
         WriteNode(BlockOf(disk, 31), 0, {{4, 1, 40}, {6, 1, 41}}, {});
       },
       7,
       {10, 11, 0, 0, 40, 0, 41},
       false},
      {"depth 2 through two index levels",
       [](auto& root, auto& disk) {
         WriteNode(root, 2, {}, {{0, 30}});
         WriteNode(BlockOf(disk, 30), 1, {}, {{0, 31}, {3, 32}});
         WriteNode(BlockOf(disk, 31), 0, {{0, 3, 10}}, {});
         WriteNode(BlockOf(disk, 32), 0, {{3, 2, 20}}, {});
       },
       5,
       {10, 11, 12, 20, 21},
       false},
      {"an index block that points to itself ends the walk",
       [](auto& root, auto& disk) {
         WriteNode(root, 2, {}, {{0, 30}});
         // The depth-1 node at block 30 names itself as its child. The expected result is all
         // holes and damage, with no endless loop.
         WriteNode(BlockOf(disk, 30), 1, {}, {{0, 30}});
       },
       2,
       {0, 0},
       true},
      {"two index entries naming one block: read once",
       [](auto& root, auto& disk) {
         // Both entries name block 30. Its leaf maps logical blocks 0 and 1 once; logical blocks 2
         // and 3 stay holes, and the list is marked damaged.
         WriteNode(root, 1, {}, {{0, 30}, {2, 30}});
         WriteNode(BlockOf(disk, 30), 0, {{0, 2, 10}}, {});
       },
       4,
       {10, 11, 0, 0},
       true},
      {"a child whose depth is not one less than its parent's",
       [](auto& root, auto& disk) {
         WriteNode(root, 2, {}, {{0, 30}});
         // The child has depth 0 under a depth-2 root; it should have depth 1.
         WriteNode(BlockOf(disk, 30), 0, {{0, 2, 10}}, {});
       },
       2,
       {0, 0},
       true},
      {"an index pointing outside the volume",
       [](auto& root, auto&) {
         // Block 64 is the first block past the volume's end.
         WriteNode(root, 1, {}, {{0, kVolumeBlocks}});
       },
       2,
       {0, 0},
       true},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh zeroed disk, so blocks written by earlier cases are gone.
    std::vector<uint8_t> disk(size_t{kVolumeBlocks} * kBlockSize, 0);
    std::array<uint8_t, 60> root{};
    c.build(root, disk);
    auto context = MakeDiskContext(std::make_unique<MemorySectorSource>(disk));
    OpenVolume volume;
    // The volume gets only a reader, the block size in sectors and the block count; the rest keeps
    // its defaults.
    volume.reader = &context->reader();
    volume.layout.sectorsPerBlock = kBlockSize / kSectorSize;
    volume.layout.blocksCount = kVolumeBlocks;
    BlockList list;
    AppendExtentTree(volume, root, c.limit, list);
    std::vector<uint32_t> got;
    // Holes come back as 0, so they can be compared directly with the 0 entries in expected.
    for (uint64_t k = 0; k < list.size(); ++k) got.push_back(list[k]);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(list.damaged(), c.damaged) << c.what;
  }
}

}  // namespace
}  // namespace sm::ext2
