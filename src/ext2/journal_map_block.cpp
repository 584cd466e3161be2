// journal_map_block.cpp --- the indirect and extent-tree blocks a recovered inode copy points to: which version to
// read (journal copy or home block) and whether it is plausible at all.
#include "ext2/journal_map_block.h"

#include <algorithm>
#include <vector>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// Layout constants of extent nodes: each node begins with a header carrying this magic, and each
// entry that follows is a fixed size.
constexpr uint16_t kExtentMagic = 0xF30A;
constexpr int kExtentMaxDepth = 5;
constexpr uint32_t kExtentHeader = 12;
constexpr uint32_t kExtentEntry = 12;
// A leaf length above this marks an unwritten extent, and its real length is the excess: 32770
// becomes 2. Exactly 32768 is kept as it is.
constexpr uint32_t kUnwrittenBase = 32768;

// The block must not lie before firstDataBlock or at or past the end. The run must also fit: with
// blocksCount 1000, block 998 and count 3 is outside, since 3 > 2. The subtraction cannot wrap,
// because block < blocksCount is tested first.
bool Outside(uint64_t block, uint64_t count, const InodeCheckRules& rules) {
  if (rules.blocksCount == 0) return false;  // volume size unknown: nothing to compare with
  return block < rules.firstDataBlock || block >= rules.blocksCount || count > rules.blocksCount - block;
}

}  // namespace

std::string_view MapBlockCheckText(MapBlockCheck check) {
  switch (check) {
    case MapBlockCheck::Plausible:
      return "plausible";
    case MapBlockCheck::AllZero:
      return "no pointers";
    case MapBlockCheck::PointerOutside:
      return "pointer outside the volume";
    case MapBlockCheck::RepeatedPointer:
      return "a block named twice";
    case MapBlockCheck::BadExtentHeader:
      return "malformed extent header";
    case MapBlockCheck::ExtentsOutOfOrder:
      return "extents out of order";
  }
  return "unknown";
}

// Reads little-endian 32-bit pointers and skips zeros as holes. Sorting makes any duplicate
// adjacent, so adjacent_find finds it. A trailing fragment shorter than 4 bytes is ignored.
MapBlockCheck CheckIndirectBlock(std::span<const uint8_t> block, const InodeCheckRules& rules) {
  std::vector<uint32_t> pointers;
  pointers.reserve(block.size() / 4);
  for (size_t off = 0; off + 4 <= block.size(); off += 4) {
    const uint32_t pointer = loadLe32(block, off);
    if (pointer == 0) continue;
    if (Outside(pointer, 1, rules)) return MapBlockCheck::PointerOutside;
    pointers.push_back(pointer);
  }
  if (pointers.empty()) return MapBlockCheck::AllZero;
  std::sort(pointers.begin(), pointers.end());
  if (std::adjacent_find(pointers.begin(), pointers.end()) != pointers.end()) return MapBlockCheck::RepeatedPointer;
  return MapBlockCheck::Plausible;
}

MapBlockCheck CheckExtentNode(std::span<const uint8_t> node, uint16_t maxEntries, int depth, bool allowEmpty,
                              const InodeCheckRules& rules) {
  if (node.size() < kExtentHeader) return MapBlockCheck::BadExtentHeader;
  const uint16_t entries = loadLe16(node, 2);
  const uint16_t max = loadLe16(node, 4);
  const uint16_t nodeDepth = loadLe16(node, 6);
  // max must equal the expected capacity, and the full entry array must fit in `node`, so later
  // reads stay inside it.
  if (loadLe16(node, 0) != kExtentMagic || max != maxEntries || entries > max ||
      kExtentHeader + uint64_t{max} * kExtentEntry > node.size() || nodeDepth > kExtentMaxDepth ||
      (depth >= 0 && nodeDepth != depth) || (entries == 0 && !allowEmpty))
    return MapBlockCheck::BadExtentHeader;
  // Each entry must begin at or after the end of the previous one. A leaf at logical 10 of length
  // 5 forces the next to start at 15 or later. Index entries only need to rise strictly.
  uint64_t nextLogical = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    const size_t at = kExtentHeader + size_t{k} * kExtentEntry;
    const uint32_t logical = loadLe32(node, at);
    if (logical < nextLogical) return MapBlockCheck::ExtentsOutOfOrder;
    if (nodeDepth == 0) {
      uint32_t length = loadLe16(node, at + 4);
      if (length > kUnwrittenBase) length -= kUnwrittenBase;  // an unwritten (preallocated) extent
      // A leaf stores the high 16 bits of its start at +6 and the low 32 bits at +8. An index
      // entry stores its child's low bits at +4 and high bits at +8.
      const uint64_t start = (uint64_t{loadLe16(node, at + 6)} << 32) | loadLe32(node, at + 8);
      if (length == 0) return MapBlockCheck::BadExtentHeader;
      if (Outside(start, length, rules)) return MapBlockCheck::PointerOutside;
      nextLogical = uint64_t{logical} + length;
    } else {
      const uint64_t child = (uint64_t{loadLe16(node, at + 8)} << 32) | loadLe32(node, at + 4);
      if (Outside(child, 1, rules)) return MapBlockCheck::PointerOutside;
      nextLogical = uint64_t{logical} + 1;
    }
  }
  return MapBlockCheck::Plausible;
}

MapBlockRead ReadMapBlock(const JournalIndex& index, const ReadJournalBlockFn& readJournal,
                          const ReadHomeBlockFn& readHome, uint64_t fsBlock, uint32_t inodeTid, MapBlockKind kind,
                          int extentDepth, const InodeCheckRules& rules, std::span<uint8_t> out) {
  MapBlockRead result;
  const auto check = [&]() {
    if (kind == MapBlockKind::Indirect) return CheckIndirectBlock(out, rules);
    // A tree block holds as many entries as fit after the header: a 4096-byte block gives (4096 −
    // 12) / 12 = 340.
    const uint16_t maxEntries = static_cast<uint16_t>((out.size() - kExtentHeader) / kExtentEntry);
    return CheckExtentNode(out, maxEntries, extentDepth, false, rules);
  };
  // Too small for a header: source stays None while check keeps its Plausible default.
  if (out.size() < kExtentHeader) return result;
  // The journal copy is tried first. If it cannot be read or fails the check, the home block is
  // tried next.
  if (const JournalCopy* copy = index.NewestNotNewerThan(fsBlock, inodeTid); copy != nullptr) {
    if (ReadJournalCopy(*copy, readJournal, out)) {
      result.check = check();
      if (result.check == MapBlockCheck::Plausible) {
        result.source = MapBlockSource::JournalCopy;
        result.copy = *copy;
        return result;
      }
    }
  }
  // readHome may be empty, which skips this step.
  if (readHome && readHome(fsBlock, out)) {
    result.check = check();
    if (result.check == MapBlockCheck::Plausible) {
      result.source = MapBlockSource::Home;
      return result;
    }
  }
  // result.check keeps the last failed check, or Plausible when neither version could be read.
  std::fill(out.begin(), out.end(), uint8_t{0});  // nothing implausible is left for a careless caller
  return result;
}

}  // namespace sm::ext2
