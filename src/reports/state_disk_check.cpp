// state_disk_check.cpp --- comparing a saved layout with the superblock on the disk.
#include "reports/state_disk_check.h"

#include <array>

#include "ext2/superblock.h"

namespace sm::reports {

StateDiskCheck CheckStateAgainstDisk(const ext2::Ext2Volume& layout, uint32_t inodeSize, SectorReader* reader) {
  if (!reader) return StateDiskCheck::NoDisk;
  std::array<uint8_t, kSectorSize> sector{};
  // Exactly one sector is read, at the stored superblock sector.
  const RunReport report = reader->ReadRun(layout.superblockSector, 1, sector.data());
  if (report.cannotOpen) return StateDiskCheck::NoDisk;
  // A disk that opens but does not return the whole sector is treated like one with no superblock
  // there.
  if (!report.whole()) return StateDiskCheck::NoSuperblock;
  ext2::OpenVolume found;
  // The found layout starts out with the stored partition's start and sector count; only a
  // superblock that CheckSuperblock accepts goes on to the comparison.
  found.layout.partitionStartSector = layout.partitionStartSector;
  found.layout.partitionSectorCount = layout.partitionSectorCount;
  if (ext2::CheckSuperblock(layout.superblockSector, sector, found) != ext2::SuperblockCheck::Accepted)
    return StateDiskCheck::NoSuperblock;
  const ext2::Ext2Volume& f = found.layout;
  // Every layout number and the inode size must be equal, and the stored superblock sector must
  // lie after the partition start; a valid superblock at or before that start still counts as
  // LayoutDiffers.
  const bool same = f.sectorsPerBlock == layout.sectorsPerBlock && f.blocksCount == layout.blocksCount &&
                    f.inodesCount == layout.inodesCount && f.blocksPerGroup == layout.blocksPerGroup &&
                    f.inodesPerGroup == layout.inodesPerGroup && f.groupCount == layout.groupCount &&
                    f.sectorsPerGroup == layout.sectorsPerGroup && found.inodeSize == inodeSize &&
                    layout.superblockSector > layout.partitionStartSector;
  return same ? StateDiskCheck::Matches : StateDiskCheck::LayoutDiffers;
}

}  // namespace sm::reports
