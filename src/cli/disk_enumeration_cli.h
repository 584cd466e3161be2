// disk_enumeration_cli.h --- the disk enumeration as the command line runs it.
#pragma once

#include <string>
#include <vector>

namespace sm::cli {

// The folder of the helper programs and disk32.dll: the registered install folder; without one, the first of
// these that holds RepairWMI.exe: the folder of this binary, its parent (an installed tree, the binary in bin/),
// or ../../install-folder from it (the build tree, the binary in src/cli/); else the binary's own folder.
std::string HelperFolder();

// Runs the disk enumeration of the platform route with the helpers of HelperFolder() and returns the numbers of
// the disks it listed. Where the enumeration would end the program, CommandError is thrown instead.
std::vector<size_t> EnumerateDisksForCli();

// CommandError unless the enumeration lists disk `diskNumber`: the partition searches need the geometry and size
// it stores.
void RequireListedDisk(size_t diskNumber);

}  // namespace sm::cli
