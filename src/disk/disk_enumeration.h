// disk_enumeration.h --- listing the machine's disks into the disk tree and the disk description store.
//
// Three routes fill the store, chosen by the platform the program behaves as: RepairWMI.exe writes it (NT 5,
// the default), the program asks each device for its geometry (other NT versions), or BIOS drives are probed
// through disk32.dll and Geometry.exe reports each one's geometry (95/98/Me).
#pragma once

#include <cstdint>
#include <string>

#include "platform/tree_item.h"

namespace sm {

inline constexpr const char* kRepairWmiProgram = "RepairWMI.exe";
inline constexpr const char* kGeometryProgram = "Geometry.exe";

// What went wrong while disks were listed; whoever listens says it ("SV Not Installed properly", "disk32.dll not
// found", "Readdisk32 function not found").
enum class EnumerationProblem { NotInstalled, Disk32Missing, Disk32ExportMissing };

// Where the enumeration puts what it lists. The wizard implements it with its disk tree model; the command line
// and tests record the labels.
class DiskTreeSink {
 public:
  virtual ~DiskTreeSink() = default;
  virtual bool DiskTreeExists() { return true; }
  // Creates and enables the tree, which adds its root "My Computer" itself.
  virtual void CreateDiskTree() {}
  // Adds a node labelled `label` as the last child of "My Computer".
  virtual TreeItemHandle AddDiskNode(const std::string& label) = 0;
  virtual void ExpandDiskTreeRoot() {}
  // The wizard's step: -1 while the tree is being created, then 0 (disk selection).
  virtual void SetStep(int step) { (void)step; }
  // A problem to tell the user about, in the order met.
  virtual void OnEnumerationProblem(EnumerationProblem problem) { (void)problem; }
  // The program must end with `exitCode` (the store cannot be used). The enumeration returns at once after it.
  virtual void EndProgram(int exitCode) = 0;
};

// True on the NT family when the major version is not 5, and on unknown platform identifiers; false on the
// 95/98/Me family, on NT 5 and when the version cannot be read.
bool UseDeviceGeometryQuery();

// Runs once while the main window opens: computes the platform family, creates the disk tree when it does not
// exist, sets the step to 0, rebuilds the store on the NT family and lists the disks. `installFolder` holds the
// helper programs and disk32.dll. May end the program through the sink's EndProgram. Returns the number of
// disks the last NT-family listing found (none on the 95/98/Me family); with none, RepairWMI.exe is run once more.
uint32_t EnumerateDisks(const std::string& installFolder, DiskTreeSink& tree);

// The listing step of the route of the current platform family and version; ends by expanding the tree's root.
// Returns the number of disks an NT-family listing found.
uint32_t ListDisks(const std::string& installFolder, DiskTreeSink& tree);

}  // namespace sm
