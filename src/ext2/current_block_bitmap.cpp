// current_block_bitmap.cpp --- whether a block is allocated now, from the volume's block bitmaps.
#include "ext2/current_block_bitmap.h"

#include <array>

#include "disk/ext_superblock.h"
#include "ext2/volume_open.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr uint32_t kRoCompatGdtCsum = 0x10;
constexpr uint16_t kGroupBlockUninit = 0x2;

}  // namespace

CurrentBlockBitmap::CurrentBlockBitmap(const OpenVolume& volume) : volume_(volume) {
  // With two sectors per block, group 0 begins at block 1, after the block the superblock
  // occupies; otherwise it begins at block 0, and Allocated and DescriptorSector both count groups
  // from here.
  firstDataBlock_ = volume.layout.sectorsPerBlock == 2 ? 1 : 0;
  // The BLOCK_UNINIT flag is honoured only when the volume has group-descriptor checksums or
  // metadata checksums.
  checksummedGroups_ = (volume.features.roCompat & (kRoCompatGdtCsum | kRoCompatMetadataCsum)) != 0;
}

// The sector that holds group `group`'s descriptor: the table after the superblock the volume was opened with,
// or with meta_bg the first block of the group's meta group (after its superblock copy, if any).
std::optional<uint64_t> CurrentBlockBitmap::DescriptorSector(uint64_t group, uint32_t& offsetInSector) const {
  const uint32_t size = volume_.features.descriptorSize;
  // A zero size would divide by zero just below, and LoadGroup reads a single sector, so a
  // descriptor larger than one could not be held.
  if (size == 0 || size > kSectorSize) return std::nullopt;
  const Ext2Volume& layout = volume_.layout;
  const uint32_t perBlock = volume_.blockSize() / size;
  // Groups below this count have their descriptors in the one table after the superblock. With
  // meta_bg, that table holds only firstMetaBg blocks: 4096-byte blocks, 32-byte descriptors and
  // firstMetaBg 2 give 128 × 2 = 256 groups.
  const uint64_t classicGroups = volume_.features.has(kIncompatMetaBg)
                                     ? uint64_t{volume_.features.firstMetaBg} * perBlock
                                     : uint64_t{layout.groupCount};
  uint64_t byte = 0;
  uint64_t firstSector = 0;
  if (group < classicGroups) {
    firstSector = layout.descriptorSector;
    byte = group * size;
  } else {
    // With 128 descriptors per block, group 300 gives runStart 256. Its descriptor is entry 44 of
    // the first block of group 256, or of the block after it when group 256 keeps a superblock
    // copy.
    const uint64_t runStart = group / perBlock * perBlock;
    const uint64_t block =
        firstDataBlock_ + runStart * layout.blocksPerGroup + (GroupHasSuperblock(volume_, runStart) ? 1 : 0);
    firstSector = volume_.BlockSector(block);
    byte = (group - runStart) * size;
  }
  offsetInSector = static_cast<uint32_t>(byte % kSectorSize);
  return firstSector + byte / kSectorSize;
}

const CurrentBlockBitmap::Group& CurrentBlockBitmap::LoadGroup(uint64_t group) {
  // Every group is cached on its first call, failures included: a group that could not be read
  // stays unknown and is not read again.
  auto [it, inserted] = groups_.try_emplace(group);
  Group& g = it->second;
  if (!inserted) return g;
  uint32_t offset = 0;
  const auto sector = DescriptorSector(group, offset);
  if (!sector) return g;
  std::array<uint8_t, kSectorSize> bytes{};
  if (!ReadVolumeSectors(volume_, *sector, 1, bytes)) return g;
  const uint32_t size = volume_.features.descriptorSize;
  // The high 32 bits of the bitmap's block number exist only on 64bit volumes with descriptors of
  // at least 64 bytes.
  const bool wide = volume_.features.has(kIncompat64Bit) && size >= 64;
  const uint64_t high = wide ? loadLe32(bytes, offset + 0x20) : 0;
  const uint64_t bitmap = (high << 32) | loadLe32(bytes, offset);
  if (checksummedGroups_ && (loadLe16(bytes, offset + 0x12) & kGroupBlockUninit) != 0) {
    g.known = true;
    g.uninitialized = true;
    return g;
  }
  // A bitmap pointer of 0 or past the volume's end leaves the group unknown, so Allocated answers
  // nullopt for it.
  if (bitmap == 0 || bitmap >= volume_.layout.blocksCount) return g;
  g.bits.resize(volume_.blockSize());
  if (!ReadVolumeBlocks(volume_, bitmap, 1, g.bits)) {
    g.bits.clear();
    return g;
  }
  g.known = true;
  return g;
}

std::optional<bool> CurrentBlockBitmap::Allocated(uint64_t block) {
  const Ext2Volume& layout = volume_.layout;
  // Blocks before the first group, blocks past the end, and a zero blocksPerGroup (which would
  // divide by zero) cannot be placed in a group.
  if (block < firstDataBlock_ || block >= layout.blocksCount || layout.blocksPerGroup == 0) return std::nullopt;
  const uint64_t relative = block - firstDataBlock_;
  // With 8192 blocks per group and groups starting at block 1, block 8200 is relative 8199: group
  // 1, bit 7.
  const uint64_t group = relative / layout.blocksPerGroup;
  const uint64_t bit = relative % layout.blocksPerGroup;
  const Group& g = LoadGroup(group);
  if (!g.known) return std::nullopt;
  if (g.uninitialized) return false;
  if (bit / 8 >= g.bits.size()) return std::nullopt;
  // Bit 0 of each byte is the group's lowest block.
  return (g.bits[bit / 8] >> (bit % 8) & 1) != 0;
}

}  // namespace sm::ext2
