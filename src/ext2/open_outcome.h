// open_outcome.h --- how opening a partition as a volume went.
#pragma once

#include "ext2/superblock_check.h"

namespace sm::ext2 {

enum class OpenResult { Opened, NoSuperblock, NoDescriptors };

// How an opening went, with the reason the primary superblock was not taken (Accepted when it was).
struct OpenOutcome {
  OpenResult result = OpenResult::Opened;
  SuperblockCheck primaryCheck = SuperblockCheck::Accepted;
  bool opened() const { return result == OpenResult::Opened; }
};

}  // namespace sm::ext2
