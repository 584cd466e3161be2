// ext_superblock.h --- the one decoder of an ext2/ext3 superblock sector, for the partition searches and the
// volume alike.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/disk_device.h"

namespace sm {

inline constexpr uint16_t kExtSuperblockMagic = 0xEF53;

// The superblock fields the program uses, at their offsets in the superblock's first sector.
struct ExtSuperblock {
  /*  0*/ uint32_t inodesCount = 0;
  /*  4*/ uint32_t blocksCount = 0;
  /* 24*/ uint32_t logBlockSize = 0;
  /* 32*/ uint32_t blocksPerGroup = 0;
  /* 40*/ uint32_t inodesPerGroup = 0;
  /* 56*/ uint16_t magic = 0;
  /* 76*/ uint32_t revLevel = 0;
  /* 88*/ uint16_t inodeSize = 0;  // revision 1 and later only
  /* 90*/ uint16_t blockGroupNumber = 0;
  /* 92*/ uint32_t featureCompat = 0;
  /* 96*/ uint32_t featureIncompat = 0;
  /*100*/ uint32_t featureRoCompat = 0;
  /*104*/ std::array<uint8_t, 16> uuid{};
  /*336*/ uint32_t blocksCountHi = 0;  // meaningful only with the 64bit incompat feature

  static constexpr uint32_t kCompatHasJournal = 0x0004;
  static constexpr uint32_t kIncompatExtents = 0x0040;
  static constexpr uint32_t kIncompat64Bit = 0x0080;
  static constexpr uint32_t kIncompatFlexBg = 0x0200;

  bool hasMagic() const { return magic == kExtSuperblockMagic; }
  // Block size / 512, with the block size 1024 shifted left by (s_log_block_size AND 31), in 32 bits.
  uint32_t SectorsPerBlock() const { return (uint32_t{1024} << (logBlockSize & 31)) / 512; }
  // s_blocks_count × sectors per block, in 32 bits.
  uint32_t SectorCount() const { return blocksCount * SectorsPerBlock(); }
  // The volume's sectors in 64 bits: the high half of the block count counts with the 64bit feature only.
  uint64_t VolumeSectors() const {
    const uint64_t blocks =
        (featureIncompat & kIncompat64Bit) ? (uint64_t{blocksCountHi} << 32) | blocksCount : uint64_t{blocksCount};
    return blocks * SectorsPerBlock();
  }
};

ExtSuperblock DecodeExtSuperblock(std::span<const uint8_t, kSectorSize> sector);

}  // namespace sm
