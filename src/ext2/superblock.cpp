// superblock.cpp --- decoding and validating an ext2 superblock sector.
#include "ext2/superblock.h"

#include <array>

#include "platform/byte_order.h"

namespace sm::ext2 {

std::string_view SuperblockCheckText(SuperblockCheck check) {
  switch (check) {
    case SuperblockCheck::Accepted:
      return "accepted";
    case SuperblockCheck::BadMagic:
      return "no ext2 magic number";
    case SuperblockCheck::BadBlockSize:
      return "block size is not 1, 2 or 4 KiB";
    case SuperblockCheck::ZeroCount:
      return "block or inode count is zero";
    case SuperblockCheck::ZeroPerGroup:
      return "blocks or inodes per group is zero";
    case SuperblockCheck::InodesPerGroupExceedsCount:
      return "a group has more inodes than the volume";
    case SuperblockCheck::BlocksPerGroupTooLarge:
      return "a group has more blocks than its bitmap can describe";
    case SuperblockCheck::BadInodeSize:
      return "inode size is not a power of two from 128 to the block size";
    case SuperblockCheck::UnsupportedFeatures:
      return "unsupported file-system features";
    case SuperblockCheck::InodesPerGroupTooLarge:
      return "a group has more inodes than its bitmap can describe";
    case SuperblockCheck::InodesCountMismatch:
      return "the inode count is not the group count times the inodes per group";
    case SuperblockCheck::TooManyBlocks:
      return "the volume claims more blocks than ext4 can address";
    case SuperblockCheck::BadDescriptorSize:
      return "group descriptor size is not a power of two from 32 to 1024";
  }
  return "unknown";
}

uint32_t DescriptorSizeOf(const SuperblockFields& fields) {
  if (fields.revLevel == 0 || !fields.has(kIncompat64Bit)) return kClassicDescriptorSize;
  const uint32_t size = fields.descSize;
  const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
  return powerOfTwo && size >= kClassicDescriptorSize && size <= 1024 ? size : 0;
}

void LoadFeatures(const SuperblockFields& fields, OpenVolume& volume) {
  VolumeFeatures& v = volume.features;
  v = VolumeFeatures{};
  if (fields.revLevel == 0) return;
  v.compat = fields.featureCompat;
  v.incompat = fields.featureIncompat;
  v.roCompat = fields.featureRoCompat;
  v.descriptorSize = DescriptorSizeOf(fields);
  v.firstMetaBg = fields.firstMetaBg;
}

uint32_t InodeSizeOf(const SuperblockFields& fields, uint32_t blockSize) {
  if (fields.revLevel == 0) return kMinInodeSize;
  const uint32_t size = fields.inodeSize;
  const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
  return powerOfTwo && size >= kMinInodeSize && size <= blockSize ? size : 0;
}

SuperblockCheck CheckSuperblock(uint64_t sectorNumber, std::span<const uint8_t, kSectorSize> sector,
                                OpenVolume& volume) {
  const SuperblockFields f = DecodeSuperblock(sector);
  if (f.magic != kExt2Magic) return SuperblockCheck::BadMagic;
  // Computed in 32 bits as the shift of the masked exponent; only 1, 2 and 4 KiB are readable here.
  const uint32_t blockSize = uint32_t{1024} << (f.logBlockSize & 31);
  const uint32_t sectorsPerBlock = blockSize / kSectorSize;
  if (sectorsPerBlock != 2 && sectorsPerBlock != 4 && sectorsPerBlock != 8) return SuperblockCheck::BadBlockSize;
  // With the 64bit feature the block count has a high half; ext4 addresses blocks in 48 bits.
  const bool wide = f.revLevel != 0 && f.has(kIncompat64Bit);
  const uint64_t blocksCount = uint64_t{f.blocksCount} | (wide ? uint64_t{f.blocksCountHigh} << 32 : 0);
  if (blocksCount == 0 || f.inodesCount == 0) return SuperblockCheck::ZeroCount;
  if (f.blocksPerGroup == 0 || f.inodesPerGroup == 0) return SuperblockCheck::ZeroPerGroup;
  if (f.inodesPerGroup > f.inodesCount) return SuperblockCheck::InodesPerGroupExceedsCount;
  // A volume of one group may be shorter than its nominal group (mke2fs makes such volumes up to 8 × block size
  // blocks), so the group size is held against what one block bitmap can describe, not against the block count.
  if (f.blocksPerGroup > 8 * blockSize) return SuperblockCheck::BlocksPerGroupTooLarge;
  const uint32_t inodeSize = InodeSizeOf(f, blockSize);
  if (inodeSize == 0) return SuperblockCheck::BadInodeSize;
  // Features are only defined from revision 1 on; a revision-0 superblock's feature words are not looked at.
  if (f.revLevel != 0 && (f.featureIncompat & ~kIncompatReadable) != 0) return SuperblockCheck::UnsupportedFeatures;
  // One inode bitmap block describes the group's inodes; a larger count is damage, and would keep the lost-data
  // search busy for hours.
  if (f.inodesPerGroup > 8 * blockSize) return SuperblockCheck::InodesPerGroupTooLarge;
  if (blocksCount >= (uint64_t{1} << 48)) return SuperblockCheck::TooManyBlocks;
  const uint32_t descriptorSize = DescriptorSizeOf(f);
  if (descriptorSize == 0) return SuperblockCheck::BadDescriptorSize;
  // Every group has the same number of inodes, so the inode count follows from the block count.
  const uint64_t firstDataBlock = blockSize == 1024 ? 1 : 0;
  const uint64_t groupsFromBlocks =
      blocksCount > firstDataBlock ? (blocksCount - firstDataBlock + f.blocksPerGroup - 1) / f.blocksPerGroup : 0;
  if (uint64_t{f.inodesCount} != groupsFromBlocks * f.inodesPerGroup) return SuperblockCheck::InodesCountMismatch;

  Ext2Volume& v = volume.layout;
  v.sectorsPerBlock = sectorsPerBlock;
  v.blocksCount = blocksCount;
  v.inodesCount = f.inodesCount;
  v.blocksPerGroup = f.blocksPerGroup;
  v.inodesPerGroup = f.inodesPerGroup;
  v.groupCount = f.inodesCount / f.inodesPerGroup;
  v.sectorsPerGroup = f.blocksPerGroup * sectorsPerBlock;
  v.superblockSector = sectorNumber;
  volume.inodeSize = inodeSize;
  volume.revLevel = f.revLevel;
  LoadFeatures(f, volume);
  return SuperblockCheck::Accepted;
}

bool ReloadInodeSize(OpenVolume& volume) {
  volume.inodeSize = kMinInodeSize;
  std::array<uint8_t, kSectorSize> sector{};
  if (!ReadVolumeSectors(volume, volume.layout.superblockSector, 1, sector)) return false;
  const SuperblockFields f = DecodeSuperblock(sector);
  if (f.magic != kExt2Magic) return false;
  const uint32_t inodeSize = InodeSizeOf(f, volume.blockSize());
  if (inodeSize == 0) return false;
  volume.inodeSize = inodeSize;
  volume.revLevel = f.revLevel;
  if (DescriptorSizeOf(f) == 0) return false;
  LoadFeatures(f, volume);
  return true;
}

}  // namespace sm::ext2
