// disk_list.h --- which disks the program sees, in the order it numbers them.
//
// Disk N of the program is entry N of this list: the paths given on the command line (--disk, repeatable),
// else those of SALVAGEMEISTER_DISKS (separated by ':'), else the machine's whole-disk block devices.
#pragma once

#include <string>
#include <vector>

namespace sm {

// Paths given on the command line; an empty list clears the override.
void SetDiskListOverride(std::vector<std::string> paths);

// The current disk list, resolved anew on every call (cheap: the /sys scan runs only without an override).
std::vector<std::string> DiskList();

// The path of disk `number`, or an empty text when the list has no such entry.
std::string DiskPath(size_t number);

// Whole-disk block devices under `sysBlockDir` in name order: sd, hd, vd, xvd, nvme…n…, mmcblk; never loop,
// ram, zram, dm, md or sr devices, and never partitions. Exposed for tests with a fake /sys/block.
std::vector<std::string> ScanWholeDiskDevices(const std::string& sysBlockDir, const std::string& devDir = "/dev");

}  // namespace sm
