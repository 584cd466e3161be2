// journal_shared_blocks.h --- blocks two deleted files both claim: the later owner keeps them.
#pragma once

#include <cstdint>

#include "ext2/entry_tree.h"
#include "ext2/ext2_volume.h"
#include "ext2/journal_undelete.h"

namespace sm::ext2 {

struct SharedBlockLimits {
  // Pairs of overlapping runs compared one by one. Files of a sound volume never overlap; past this many (a
  // crafted or badly damaged volume) every run that overlaps another is cut from all its claimants.
  uint64_t maxPairs = uint64_t{1} << 22;
};

// A block freed by one file can be given to a second one and freed again: the bitmap says free, yet the block
// holds the second file's data. Where two deleted files claim the same block -- two brought back through the
// journal, or one of those and a deleted regular file whose own inode still maps blocks -- the older claim loses
// it: the block becomes a hole of that file, which is then partial, or overwritten when it was its first data
// block. Blocks claimed twice by one and the same file are left alone (that is damage of its own map).
//
// Which claim is older:
//  - between two files from the journal, the transactions of the inode copies they were taken from. A copy that
//    shows a file live with the block was written while that file held it, and two live files never hold one
//    block at once, so the later transaction is the later owner. Tids are compared modulo 2^32.
//  - between a file from the journal and one whose inode still maps blocks (which has no such copy), the deletion
//    times: the second file is only given the block after the first freed it, so the first was deleted first.
//  Equal transactions, equal deletion times (they have a second's resolution, and one `rm -r` deletes many files
//  in the same second) and deletion times that are not times (an orphan-list link) cannot tell: both lose.
//
// A deleted file of the second kind that loses blocks gets a record in `files` with `ownMapCut` set, so
// that copy-out and the viewer read the map without the lost blocks. Counts the files cut in `files`. Needs
// `files` to hold the journal's files with their `deletedAt`; the other deleted files are those of `entries`.
void SettleSharedBlocks(const OpenVolume& volume, const EntryTree& entries, JournalFiles& files,
                        const SharedBlockLimits& limits = {});

}  // namespace sm::ext2
