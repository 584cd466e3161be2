// journal_map_block.h --- the indirect and extent-tree blocks a recovered inode copy points to: which version to
// read (journal copy or home block) and whether it is plausible at all.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "ext2/journal_index.h"
#include "ext2/journal_inode.h"

namespace sm::ext2 {

enum class MapBlockCheck {
  Plausible,
  AllZero,          // an indirect block without a single pointer
  PointerOutside,   // a pointer or extent outside the volume
  RepeatedPointer,  // one block named twice: a reused or corrupted indirect block
  BadExtentHeader,  // magic, max, entry count or depth wrong
  ExtentsOutOfOrder,
};

std::string_view MapBlockCheckText(MapBlockCheck check);

// Checks an indirect (single, double or triple) block: every non-zero entry a block of the volume, none twice,
// not all zero.
MapBlockCheck CheckIndirectBlock(std::span<const uint8_t> block, const InodeCheckRules& rules);

// Checks an extent-tree node (the 60 bytes of an inode's i_block, or a whole tree block): header magic, `maxEntries`
// (4 in the inode, (block size − 12) / 12 in a block), 0 < entries ≤ max (0 allowed when `allowEmpty`), the depth
// `depth` (any up to 5 when negative), entries in logical order, and every extent or child inside the volume.
MapBlockCheck CheckExtentNode(std::span<const uint8_t> node, uint16_t maxEntries, int depth, bool allowEmpty,
                              const InodeCheckRules& rules);

// Reads the home location of a file-system block; false when it cannot be read.
using ReadHomeBlockFn = std::function<bool(uint64_t fsBlock, std::span<uint8_t> out)>;

enum class MapBlockKind { Indirect, ExtentNode };

enum class MapBlockSource {
  JournalCopy,  // the newest committed copy not newer than the inode copy
  Home,         // no such copy, or it was implausible: the block where it lives
  None,         // neither is plausible (or readable): the block must not be used
};

struct MapBlockRead {
  MapBlockSource source = MapBlockSource::None;
  JournalCopy copy;                                // when source is JournalCopy
  MapBlockCheck check = MapBlockCheck::Plausible;  // the last version's check when source is None
};

// Reads the version of map block `fsBlock` that belongs with an inode copy of transaction `inodeTid` into `out`
// (one block): the newest committed journal copy with a tid not newer than `inodeTid`, which matches that inode
// version even when the home block was never written back, else the home block; each only when it passes the
// check for `kind` (`extentDepth` is the depth an extent node must have). Older copies are never used: they hold
// fewer pointers, and would turn data into holes.
MapBlockRead ReadMapBlock(const JournalIndex& index, const ReadJournalBlockFn& readJournal,
                          const ReadHomeBlockFn& readHome, uint64_t fsBlock, uint32_t inodeTid, MapBlockKind kind,
                          int extentDepth, const InodeCheckRules& rules, std::span<uint8_t> out);

}  // namespace sm::ext2
