// ext2_volume.cpp --- block and sector reads relative to the open volume.
#include "ext2/ext2_volume.h"

#include <algorithm>

namespace sm::ext2 {

bool ReadVolumeSectors(const OpenVolume& volume, uint64_t firstSector, uint32_t count, std::span<uint8_t> out) {
  // count is widened before the multiply. A buffer that is too short returns false without
  // touching it.
  const size_t bytes = static_cast<size_t>(count) * kSectorSize;
  if (out.size() < bytes) return false;
  if (!volume.reader) {
    // With no reader, only the requested bytes are zeroed, and the read still reports failure.
    std::fill(out.begin(), out.begin() + bytes, uint8_t{0});
    return false;
  }
  return volume.reader->Read(firstSector, count, out.data());
}

bool ReadVolumeBlocks(const OpenVolume& volume, uint64_t firstBlock, uint32_t count, std::span<uint8_t> out) {
  // With start sector 2048 and 8 sectors per block, block 10 maps to sector 2128, and 2 blocks
  // become 16 sectors.
  return ReadVolumeSectors(volume, volume.BlockSector(firstBlock), count * volume.layout.sectorsPerBlock, out);
}

}  // namespace sm::ext2
