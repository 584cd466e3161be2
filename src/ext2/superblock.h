// superblock.h --- decoding and validating an ext2 superblock sector.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "disk/ext_superblock.h"
#include "ext2/ext2_volume.h"
#include "ext2/superblock_check.h"

namespace sm::ext2 {

// The superblock fields the engine uses: the program's one superblock decoder.
using SuperblockFields = ExtSuperblock;
inline constexpr uint16_t kExt2Magic = kExtSuperblockMagic;

// Decodes the fields above from a buffer of at least one sector.
inline SuperblockFields DecodeSuperblock(std::span<const uint8_t, kSectorSize> sector) {
  return DecodeExtSuperblock(sector);
}

// Checks the superblock in `sector` (read from absolute sector `sectorNumber`); on acceptance loads
// sectorsPerBlock, blocksCount, inodesCount, blocksPerGroup, inodesPerGroup, groupCount, sectorsPerGroup and
// superblockSector into `volume.layout` and the inode size and revision beside them. On rejection `volume` is
// left as it was.
SuperblockCheck CheckSuperblock(uint64_t sectorNumber, std::span<const uint8_t, kSectorSize> sector,
                                OpenVolume& volume);

// The yes/no form of CheckSuperblock.
inline bool ValidateSuperblock(uint64_t sectorNumber, std::span<const uint8_t, kSectorSize> sector,
                               OpenVolume& volume) {
  return CheckSuperblock(sectorNumber, sector, volume) == SuperblockCheck::Accepted;
}

// The inode size a superblock declares: 128 for revision 0, else its s_inode_size; 0 when that is not a power of
// two from 128 up to the block size.
uint32_t InodeSizeOf(const SuperblockFields& fields, uint32_t blockSize);

// The group descriptor size: 32 bytes, or s_desc_size with the 64bit feature (0 when that is not a power of two
// from 32 to 1024).
uint32_t DescriptorSizeOf(const SuperblockFields& fields);

// Copies the feature words and the fields that depend on them into `volume.features`.
void LoadFeatures(const SuperblockFields& fields, OpenVolume& volume);

// Re-reads the superblock at `volume.layout.superblockSector` to restore the inode size of a volume whose layout
// numbers came from a recovery-state file (and the revision and features with it). False (inode size left at 128) when
// it cannot be read or is damaged.
bool ReloadInodeSize(OpenVolume& volume);

}  // namespace sm::ext2
