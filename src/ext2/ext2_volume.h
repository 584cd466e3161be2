// ext2_volume.h --- the layout numbers of the open ext2/ext3 volume and block reads relative to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/ext_superblock.h"
#include "disk/sector_reader.h"

namespace sm::ext2 {

// The eleven layout numbers of the open partition, in the order the recovery-state file stores them. Sector and
// block numbers are 64-bit: partitions past 2 TiB and volumes of 2^32 blocks and more (ext4's 64bit feature).
struct Ext2Volume {
  uint64_t partitionSectorCount = 0;
  uint64_t partitionStartSector = 0;
  uint32_t sectorsPerBlock = 0;  // 2, 4 or 8
  uint64_t blocksCount = 0;
  uint32_t inodesCount = 0;
  uint32_t blocksPerGroup = 0;
  uint32_t inodesPerGroup = 0;
  uint32_t groupCount = 0;  // inodesCount / inodesPerGroup, remainder dropped
  uint64_t superblockSector = 0;
  uint32_t sectorsPerGroup = 0;
  uint64_t descriptorSector = 0;
};

// The first inode-table block of each block group, in group order.
using InodeTableList = std::vector<uint64_t>;

inline constexpr uint32_t kMinInodeSize = 128;
inline constexpr uint32_t kClassicDescriptorSize = 32;

// The superblock's feature words and what follows from them. The recovery-state file keeps them in its trailer;
// for older files ReloadInodeSize reads them again from the superblock.
struct VolumeFeatures {
  uint32_t compat = 0;
  uint32_t incompat = 0;
  uint32_t roCompat = 0;
  uint32_t descriptorSize = kClassicDescriptorSize;
  uint32_t firstMetaBg = 0;
  std::array<uint32_t, 2> backupGroups{};  // sparse_super2: the two groups that keep a superblock copy
  uint32_t descriptorChecksumSeed = 0;     // uninit_bg / metadata_csum: where descriptor checksums start
  bool has(uint32_t incompatFeature) const { return (incompat & incompatFeature) != 0; }
};

// Everything the engine needs to read the open volume. The inode size is kept beside the eleven layout numbers
// because the recovery-state file stores only those; ReloadInodeSize recovers it from the superblock.
struct OpenVolume {
  SectorReader* reader = nullptr;  // the disk's reader; without one every read gives zeros
  Ext2Volume layout;
  uint32_t inodeSize = kMinInodeSize;
  uint32_t revLevel = 0;  // from revision 1 on, regular files keep a high half of their size
  VolumeFeatures features;
  InodeTableList inodeTables;
  // Of each group, how many leading inodes were ever used as its checked descriptor tells (group_usage.h);
  // shorter than the group list, or empty, where nothing was recorded: those groups are read whole.
  std::vector<uint32_t> groupInodesToRead;

  uint32_t blockSize() const { return layout.sectorsPerBlock * kSectorSize; }
  // Absolute sector of file-system block `block`, in 64 bits so that no block number can wrap it.
  uint64_t BlockSector(uint64_t block) const { return layout.partitionStartSector + block * layout.sectorsPerBlock; }
};

// Reads `count` blocks from `firstBlock` into `out` (count × block size bytes). The buffer is cleared first, so
// sectors the disk could not deliver read as zeros. True only when every sector was read.
bool ReadVolumeBlocks(const OpenVolume& volume, uint64_t firstBlock, uint32_t count, std::span<uint8_t> out);

// Reads `count` sectors from absolute sector `firstSector` into `out`, clearing it first.
bool ReadVolumeSectors(const OpenVolume& volume, uint64_t firstSector, uint32_t count, std::span<uint8_t> out);

}  // namespace sm::ext2
