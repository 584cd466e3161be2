// disk_details.cpp --- the details rows of one disk from the disk description store.
#include "disk/disk_details.h"

#include "disk/disk_enumeration.h"
#include "disk/disk_store.h"
#include "disk/registry_text.h"

namespace sm {

void ShowDiskDetails(size_t number, DetailList& list, std::string* diskModel) {
  // Read before the list is cleared, and every row below comes from this one read; a field missing
  // from the store shows as empty text after its label.
  const DiskInfo info = ReadStoredDisk(number);
  list.Clear();
  // The device-query route stores no model or media type, so those two rows are left out and
  // `diskModel` is not written on that route.
  const bool sevenRows = !UseDeviceGeometryQuery();
  list.AddRow("Physical Disk Number : " + std::to_string(number), kDiskDetailImage);
  if (sevenRows) {
    list.AddRow("Model   : " + info.model, kDiskDetailImage);
    list.AddRow("Media Type   : " + info.mediaType, kDiskDetailImage);
    if (diskModel) *diskModel = info.model;
  }
  list.AddRow("Cylinder   : " + info.cylinders, kDiskDetailImage);
  list.AddRow("Head   : " + info.heads, kDiskDetailImage);
  list.AddRow("SectorsPerTrack   : " + info.sectorsPerTrack, kDiskDetailImage);
  // Goes through DiskSizeMegabytes, so the count is whole megabytes: a stored "2147483648" shows
  // as "2048 MB".
  list.AddRow("Disk Size  : " + std::to_string(DiskSizeMegabytes(info.sizeBytes)) + " MB", kDiskDetailImage);
}

// Reads the model value under the disk's label directly, whichever route filled the store.
std::string ReadDiskModel(size_t number) { return ReadRegistryText(kModelKey, DiskLabel(number)); }

}  // namespace sm
