// state_disk_check.h --- whether the volume a recovery-state file describes is the one on the disk read now.
#pragma once

#include <cstdint>

#include "disk/sector_reader.h"
#include "ext2/ext2_volume.h"

namespace sm::reports {

enum class StateDiskCheck {
  Matches,
  NoDisk,         // there is no disk to read: a saved analysis can still be listed
  NoSuperblock,   // the stored superblock sector holds no valid superblock
  LayoutDiffers,  // it holds one, of another volume (or the file's fields were changed)
};

// Reads the superblock at the stored superblock sector and compares the volume it describes with the stored
// layout numbers and inode size. A state file loaded against another disk, or with damaged layout fields, would
// otherwise have its files written from whatever those sectors hold.
StateDiskCheck CheckStateAgainstDisk(const ext2::Ext2Volume& layout, uint32_t inodeSize, SectorReader* reader);

}  // namespace sm::reports
