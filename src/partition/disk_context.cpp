// disk_context.cpp --- opening a disk of the disk list on the chosen reading route.
#include "partition/disk_context.h"

#include <algorithm>

#include "disk/disk32_library.h"
#include "disk/read_disk32.h"
#include "platform/disk_list.h"

namespace sm {
namespace {

// Builds the per-disk contexts. OpenDiskContext picks a sector source by reading route: a
// Disk32SectorSource over the loaded library and its read export, or a FileSectorSource over the
// disk's path. It then wraps that source in a context carrying only the planted faults that name
// this disk. A missing library or export does not stop construction; it is stored on the context
// as its route problem. MakeDiskContext does the same for a ready-made source, treated as disk 0.
std::vector<FaultRange> FaultsOfDisk(const std::vector<FaultRange>& faults, size_t diskNumber) {
  std::vector<FaultRange> mine;
  std::copy_if(faults.begin(), faults.end(), std::back_inserter(mine),
               [diskNumber](const FaultRange& r) { return r.disk == diskNumber; });
  return mine;
}

}  // namespace

ReadingRoute RouteOfPlatform() {
  // Only the platform family 'F' selects the Disk32 route; every other value reads the device
  // directly.
  return PlatformFamilyOfVersion() == 'F' ? ReadingRoute::Disk32 : ReadingRoute::Device;
}

std::unique_ptr<DiskContext> OpenDiskContext(size_t diskNumber, const DiskOpening& opening) {
  const std::string path = DiskPath(diskNumber);
  std::unique_ptr<SectorSource> source;
  RouteProblem problem = RouteProblem::None;
  if (opening.route == ReadingRoute::Disk32) {
    std::shared_ptr<SharedObject> library = LoadDisk32(opening.installFolder);
    // The export is looked up only when the library loaded, so `read` stays null in both failure
    // cases.
    void* read = library ? library->Lookup(kReadDisk32Export) : nullptr;
    if (!library)
      problem = RouteProblem::LibraryMissing;
    else if (!read)
      problem = RouteProblem::ExportMissing;
    // The source is built even when `library` or `read` is null; the matching problem is set on
    // the context after it is created.
    source = std::make_unique<Disk32SectorSource>(diskNumber, path, std::move(library), read);
  } else {
    source = std::make_unique<FileSectorSource>(path);
  }
  auto context = std::make_unique<DiskContext>(diskNumber, std::move(source), FaultsOfDisk(opening.faults, diskNumber));
  context->SetRouteProblem(problem);
  return context;
}

std::unique_ptr<DiskContext> MakeDiskContext(std::unique_ptr<SectorSource> source, std::vector<FaultRange> faults) {
  // Faults are filtered to disk 0, so ranges naming any other disk are dropped.
  return std::make_unique<DiskContext>(0, std::move(source), FaultsOfDisk(faults, 0));
}

}  // namespace sm
