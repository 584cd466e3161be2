// disk_store.cpp --- reading and writing one disk's fields in the disk description store.
#include "disk/disk_store.h"

#include "disk/registry_text.h"

namespace sm {

// Disk 3 gives "Disk3". The label names the value under every field key, so readers and writers
// must build it the same way.
std::string DiskLabel(size_t number) { return "Disk" + std::to_string(number); }

// Six separate reads keyed by the same label; a disk missing from one field key only leaves that
// one field empty.
DiskInfo ReadStoredDisk(size_t number) {
  DiskInfo info;
  info.number = number;
  info.label = DiskLabel(number);
  info.cylinders = ReadRegistryText(kCylinderKey, info.label);
  info.heads = ReadRegistryText(kHeadKey, info.label);
  info.sectorsPerTrack = ReadRegistryText(kSectorsPerTrackKey, info.label);
  info.sizeBytes = ReadRegistryText(kSizeKey, info.label);
  info.model = ReadRegistryText(kModelKey, info.label);
  info.mediaType = ReadRegistryText(kMediaTypeKey, info.label);
  return info;
}

// Each write is attempted even after an earlier one fails, because the call comes before `&& ok`;
// the result is false if any of the six failed.
bool WriteDiskFields(const DiskInfo& info) {
  bool ok = WriteRegistryText(kCylinderKey, info.label, info.cylinders);
  ok = WriteRegistryText(kHeadKey, info.label, info.heads) && ok;
  ok = WriteRegistryText(kSectorsPerTrackKey, info.label, info.sectorsPerTrack) && ok;
  ok = WriteRegistryText(kSizeKey, info.label, info.sizeBytes) && ok;
  ok = WriteRegistryText(kModelKey, info.label, info.model) && ok;
  ok = WriteRegistryText(kMediaTypeKey, info.label, info.mediaType) && ok;
  return ok;
}

// Integer division truncates: 1572864 bytes (1.5 MB) gives 1, and 1048575 bytes gives 0.
int32_t DiskSizeMegabytes(const std::string& sizeBytesText) {
  return static_cast<int32_t>(ParseStoredNumber(sizeBytesText) / 1048576);
}

}  // namespace sm
