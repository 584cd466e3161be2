// write_target.h --- guarding what the program writes: never onto a disk it reads, never into a device or a fifo.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sm {

// Why a file may not be written at a path.
enum class WriteTargetRefusal {
  None,
  IsADisk,          // the path is one of the disks being read (the same file, or the same device)
  NotARegularFile,  // the path exists and is a device, a folder, a fifo, a socket
};

// Checks a file the program is about to create or replace (a recovery-state file, a log) against the disks it
// reads. A link is followed, as opening the path would follow it.
WriteTargetRefusal CheckWriteTarget(const std::string& path, const std::vector<std::string>& diskPaths);

// The same check for a file already open for writing (not yet truncated), so that what is checked is the very
// file written, whatever was renamed in between.
WriteTargetRefusal CheckOpenWriteTarget(int fd, const std::vector<std::string>& diskPaths);

// Plain-English text of a refusal, for the command line and the GUI.
const char* WriteTargetRefusalText(WriteTargetRefusal refusal);

// The whole disk a block device number belongs to: the disk itself, or the disk a partition lies on, found through
// `sysRoot`/dev/block/MAJ:MIN. The device itself when sysfs does not say.
dev_t WholeDiskOf(dev_t device, const std::string& sysRoot = "/sys");

// The first of `diskPaths` that the folder `folder` lies on: a block device disk holding the file system of the
// folder (the same device, or the disk of the partition the folder lives on). nullopt when none does, and for disks
// that are image files (writing beside an image never changes it).
std::optional<std::string> DiskHoldingFolder(const std::string& folder, const std::vector<std::string>& diskPaths,
                                             const std::string& sysRoot = "/sys");

}  // namespace sm
