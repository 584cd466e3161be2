// repair_wmi.cpp --- RepairWMI.exe: describes every disk of the disk list in the disk description store.
//
// The program starts it with one empty argument and waits; it also runs by hand with no argument. It learns the
// disk list from the environment it inherits (SALVAGEMEISTER_DISKS, else the machine's disks) and writes, for
// each disk N it can open, the presence value "DiskN" under "SV Windows" (the disk's path, never empty) and the
// six fields: cylinders, heads and sectors per track of the disk's geometry, its true size in bytes, its model
// and its media type. Exit status 0 when every disk was described, 1 otherwise (reasons on stderr).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk/disk_store.h"
#include "disk/registry_text.h"
#include "platform/disk_device.h"
#include "platform/disk_list.h"
#include "platform/registry_store.h"

int main() {
  using namespace sm;
  const auto disks = DiskList();
  if (disks.empty()) {
    std::fprintf(stderr, "RepairWMI.exe: the disk list is empty: no disk to describe\n");
    return 1;
  }
  int status = 0;
  for (size_t n = 0; n < disks.size() && n < kMaxListedDisks; ++n) {
    const auto geometry = QueryDiskGeometry(disks[n]);
    if (!geometry) {
      std::fprintf(stderr, "RepairWMI.exe: cannot open disk %zu '%s': %s\n", n, disks[n].c_str(), std::strerror(errno));
      status = 1;
      continue;
    }
    const DiskIdentity identity = QueryDiskIdentity(disks[n]);
    DiskInfo info;
    info.number = n;
    info.label = DiskLabel(n);
    info.cylinders = std::to_string(geometry->cylinders);
    info.heads = std::to_string(geometry->heads);
    info.sectorsPerTrack = std::to_string(geometry->sectorsPerTrack);
    info.sizeBytes = std::to_string(geometry->sizeBytes);
    info.model = identity.model;
    info.mediaType = identity.mediaType;
    if (!WriteRegistryText(kDiskStoreKey, info.label, disks[n]) || !WriteDiskFields(info)) {
      std::fprintf(stderr, "RepairWMI.exe: cannot write the registry store '%s'\n",
                   RegistryStore::DefaultPath().c_str());
      return 1;
    }
  }
  if (disks.size() > kMaxListedDisks)
    std::fprintf(stderr, "RepairWMI.exe: only the first %zu disks are described\n", kMaxListedDisks);
  return status;
}
