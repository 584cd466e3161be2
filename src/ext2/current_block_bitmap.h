// current_block_bitmap.h --- whether a block is allocated now, from the volume's block bitmaps as they are on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ext2/ext2_volume.h"

namespace sm::ext2 {

// Reads each group's descriptor and bitmap once, on first use. Used to tell whether a block a deleted file once
// had has been given to another file since.
class CurrentBlockBitmap {
 public:
  explicit CurrentBlockBitmap(const OpenVolume& volume);

  // True when the block is allocated now, false when it is free; nullopt when that cannot be told (a block outside
  // the volume, a descriptor or bitmap that cannot be read or points outside the volume).
  std::optional<bool> Allocated(uint64_t block);

 private:
  struct Group {
    bool known = false;
    bool uninitialized = false;  // BLOCK_UNINIT: no bitmap written yet, so no data block in use
    std::vector<uint8_t> bits;
  };
  const Group& LoadGroup(uint64_t group);
  std::optional<uint64_t> DescriptorSector(uint64_t group, uint32_t& offsetInSector) const;

  const OpenVolume& volume_;
  uint64_t firstDataBlock_ = 0;
  bool checksummedGroups_ = false;
  std::unordered_map<uint64_t, Group> groups_;
};

}  // namespace sm::ext2
