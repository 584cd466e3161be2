// ext_superblock.h --- the one decoder of an ext2/ext3 superblock sector, for the partition searches and the
// volume alike.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/disk_device.h"

namespace sm {

inline constexpr uint16_t kExtSuperblockMagic = 0xEF53;

// s_feature_compat bits the program looks at.
inline constexpr uint32_t kCompatHasJournal = 0x4;
inline constexpr uint32_t kCompatSparseSuper2 = 0x200;

// s_feature_incompat bits.
inline constexpr uint32_t kIncompatCompression = 0x1;
inline constexpr uint32_t kIncompatFiletype = 0x2;
inline constexpr uint32_t kIncompatRecover = 0x4;
inline constexpr uint32_t kIncompatJournalDev = 0x8;
inline constexpr uint32_t kIncompatMetaBg = 0x10;
inline constexpr uint32_t kIncompatExtents = 0x40;
inline constexpr uint32_t kIncompat64Bit = 0x80;
inline constexpr uint32_t kIncompatMmp = 0x100;
inline constexpr uint32_t kIncompatFlexBg = 0x200;
inline constexpr uint32_t kIncompatEaInode = 0x400;
inline constexpr uint32_t kIncompatDirData = 0x1000;
inline constexpr uint32_t kIncompatCsumSeed = 0x2000;
inline constexpr uint32_t kIncompatLargeDir = 0x4000;
inline constexpr uint32_t kIncompatInlineData = 0x8000;
inline constexpr uint32_t kIncompatEncrypt = 0x10000;
inline constexpr uint32_t kIncompatCasefold = 0x20000;

// The incompat features this program reads. A volume with any other is refused: reading it as if the feature
// were absent would list wrong or empty folders.
inline constexpr uint32_t kIncompatReadable = kIncompatFiletype | kIncompatRecover | kIncompatMetaBg |
                                              kIncompatExtents | kIncompat64Bit | kIncompatMmp | kIncompatFlexBg |
                                              kIncompatEaInode | kIncompatCsumSeed | kIncompatLargeDir |
                                              kIncompatCasefold | kIncompatInlineData;

// s_feature_ro_compat bits.
inline constexpr uint32_t kRoCompatSparseSuper = 0x1;
inline constexpr uint32_t kRoCompatHugeFile = 0x8;
inline constexpr uint32_t kRoCompatMetadataCsum = 0x400;

// s_feature_ro_compat bits this program knows; the others are read all the same (they only forbid writing).
inline constexpr uint32_t kRoCompatKnown = 0x1FFFF;

// The name mke2fs and the kernel give an incompat or ro_compat feature bit ("extent", "inline_data"), or
// "incompat_0xNNN" / "ro_compat_0xNNN" for a bit without a name.
std::string IncompatFeatureName(uint32_t bit);
std::string RoCompatFeatureName(uint32_t bit);
// The names of every bit set in `mask`, separated by ", ".
std::string IncompatFeatureNames(uint32_t mask);
std::string RoCompatFeatureNames(uint32_t mask);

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
  /* 20*/ uint32_t firstDataBlock = 0;
  /*254*/ uint16_t descSize = 0;  // group descriptor size with the 64bit feature
  /*260*/ uint32_t firstMetaBg = 0;
  /*336*/ uint32_t blocksCountHigh = 0;  // with the 64bit feature only
  /*224*/ uint32_t journalInode = 0;     // s_journal_inum, normally 8
  /*228*/ uint32_t journalDevice = 0;    // s_journal_dev: an external journal's device number
  /*253*/ uint8_t journalBackupType = 0;  // 1: journalBlocks holds a copy of the journal inode's map
  // s_jnl_blocks: the journal inode's i_block[0..14], then its i_size_high and i_size, kept for when the inode
  // itself is damaged.
  /*268*/ std::array<uint32_t, 17> journalBlocks{};

  bool has(uint32_t incompatFeature) const { return (featureIncompat & incompatFeature) != 0; }
  bool hasMagic() const { return magic == kExtSuperblockMagic; }
  // Block size / 512, with the block size 1024 shifted left by (s_log_block_size AND 31), in 32 bits.
  uint32_t SectorsPerBlock() const { return (uint32_t{1024} << (logBlockSize & 31)) / 512; }
  // s_blocks_count × sectors per block, in 32 bits.
  uint32_t SectorCount() const { return blocksCount * SectorsPerBlock(); }
  // The block count in 64 bits: its high half counts with the 64bit feature only.
  uint64_t BlocksCount() const {
    return (featureIncompat & kIncompat64Bit) ? (uint64_t{blocksCountHigh} << 32) | blocksCount : uint64_t{blocksCount};
  }
  // The volume's sectors in 64 bits.
  uint64_t VolumeSectors() const { return BlocksCount() * SectorsPerBlock(); }
};

ExtSuperblock DecodeExtSuperblock(std::span<const uint8_t, kSectorSize> sector);

}  // namespace sm
