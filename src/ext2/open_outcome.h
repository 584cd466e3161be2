// open_outcome.h --- how opening a partition as a volume went.
#pragma once

#include <cstdint>

#include "ext2/superblock_check.h"

namespace sm::ext2 {

enum class OpenResult { Opened, NoSuperblock, NoDescriptors, UnsupportedFeatures, OutOfMemory };

// How an opening went, with the reason the primary superblock was not taken (Accepted when it was).
struct OpenOutcome {
  OpenResult result = OpenResult::Opened;
  SuperblockCheck primaryCheck = SuperblockCheck::Accepted;
  uint32_t unsupportedIncompat = 0;  // the incompat bits that refused the volume (UnsupportedFeatures)
  bool noTableHeld = false;          // OutOfMemory: not even the first group's inode-table location was kept
  bool opened() const { return result == OpenResult::Opened; }
};

}  // namespace sm::ext2
