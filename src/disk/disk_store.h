// disk_store.h --- the disk description store "SV Windows": one text value per disk and field.
//
// Every field of a disk is a value named by the disk's label ("Disk" followed by its number) under one key per
// field. The program writes some key names in upper case and reads them in mixed case; the store compares key
// names without regard to case, so both name the same key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sm {

inline constexpr size_t kMaxListedDisks = 26;  // Disk0 to Disk25

inline constexpr const char* kDiskStoreKey = "SV Windows";
inline constexpr const char* kCylinderKey = "SV Windows\\Cylinder";
inline constexpr const char* kHeadKey = "SV Windows\\Head";
inline constexpr const char* kSectorsPerTrackKey = "SV Windows\\SectorsPerTrack";
inline constexpr const char* kSizeKey = "SV Windows\\Size";
inline constexpr const char* kModelKey = "SV Windows\\Model";
inline constexpr const char* kMediaTypeKey = "SV Windows\\MediaType";
// Only ever deleted.
inline constexpr const char* kDisplayDeviceKey = "SV WINDOWS\\DisplayDevice";

// "Disk" followed by `number` in decimal.
std::string DiskLabel(size_t number);

// One disk as stored: every field is the stored text ("" when missing).
struct DiskInfo {
  size_t number = 0;
  std::string label;
  std::string cylinders;
  std::string heads;
  std::string sectorsPerTrack;
  std::string sizeBytes;
  std::string model;
  std::string mediaType;
};

DiskInfo ReadStoredDisk(size_t number);

// Writes the six field values of `info` under its label. False when the store cannot be written.
bool WriteDiskFields(const DiskInfo& info);

// Size in MB as shown: the stored size as a signed 64-bit number divided by 1048576, as a 32-bit signed number.
int32_t DiskSizeMegabytes(const std::string& sizeBytesText);

}  // namespace sm
