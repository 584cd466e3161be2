// volume_open.h --- opening a partition as an ext2/ext3 volume: superblock, backup search, descriptor copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ext2/analysis_observer.h"
#include "ext2/ext2_volume.h"
#include "ext2/open_outcome.h"
#include "ext2/superblock.h"

namespace sm::ext2 {

// The sector of the primary superblock, relative to the partition: byte 1024 for every block size.
inline constexpr uint32_t kPrimarySuperblockOffset = 2;

// Scans the partition in 8-sector steps for a backup superblock that lies exactly at the first block of the group
// it names (never group 0). Shows "Searching Critical Information k/sectorCount" and the progress per step. On
// success `volume` holds the backup's values.
bool SearchBackupSuperblock(OpenVolume& volume, uint32_t startSector, uint32_t sectorCount, AnalysisObserver& observer);

// Absolute first sector of group `copy`'s descriptor table: the block after that group's superblock block.
uint64_t DescriptorCopySector(const Ext2Volume& layout, uint32_t copy);

// Reads the superblock's second sector where the features need it: with metadata_csum the checksum is checked
// (a mismatch is a line in the log, the volume is read all the same); with sparse_super2 the two backup groups.
void ReadSuperblockTail(OpenVolume& volume, AnalysisObserver& observer);

// Whether group `group` holds a superblock copy (and the descriptor table after it): every group, or with
// sparse_super groups 0, 1 and the powers of 3, 5 and 7; with sparse_super2 group 0 and its two backup groups.
bool GroupHasSuperblock(const OpenVolume& volume, uint64_t group);

// Tries each group's descriptor-table copy in group order and takes the first whose inode-table blocks are
// non-zero, inside the volume and strictly increasing for all groups (in any order with flex_bg); fills
// `volume.inodeTables` and `descriptorSector`. Descriptors are s_desc_size bytes with 64bit; with meta_bg they
// are read from each meta group's blocks.
bool LoadInodeTableList(OpenVolume& volume);

// The opening sequence of an analysis: the primary superblock, else a backup found by scanning, then a
// descriptor copy. Reads through `reader`; what failed is in the outcome, for the caller to say.
OpenOutcome OpenExt2Volume(OpenVolume& volume, SectorReader& reader, uint64_t partitionStart, uint64_t partitionSectors,
                           AnalysisObserver& observer);

}  // namespace sm::ext2
