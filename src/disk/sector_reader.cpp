// sector_reader.cpp --- the two reading routes and the bad-sector policy they share.
#include "disk/sector_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "disk/read_disk32.h"
#include "platform/disk_device.h"
#include "platform/message_box.h"
#include "platform/platform_version.h"
#include "platform/product.h"
#include "platform/shared_object.h"

namespace sm {

#define SM_DEVICE_PATH(n) "\\\\.\\PhysicalDrive" #n
const char DevicePathTable[kDevicePathCount][kDevicePathLength] = {
    SM_DEVICE_PATH(0),  SM_DEVICE_PATH(1),  SM_DEVICE_PATH(2),  SM_DEVICE_PATH(3),  SM_DEVICE_PATH(4),
    SM_DEVICE_PATH(5),  SM_DEVICE_PATH(6),  SM_DEVICE_PATH(7),  SM_DEVICE_PATH(8),  SM_DEVICE_PATH(9),
    SM_DEVICE_PATH(10), SM_DEVICE_PATH(11), SM_DEVICE_PATH(12), SM_DEVICE_PATH(13), SM_DEVICE_PATH(14),
    SM_DEVICE_PATH(15), SM_DEVICE_PATH(16), SM_DEVICE_PATH(17), SM_DEVICE_PATH(18), SM_DEVICE_PATH(19),
    SM_DEVICE_PATH(20), SM_DEVICE_PATH(21), SM_DEVICE_PATH(22), SM_DEVICE_PATH(23), SM_DEVICE_PATH(24),
    SM_DEVICE_PATH(25)};
#undef SM_DEVICE_PATH

namespace {

constexpr size_t kDigitIndex = 17;

std::atomic<char> platformFamily{'N'};
std::atomic<int> badSectorAnswer{static_cast<int>(BadSectorAnswer::Retry)};

class RetryPrompt : public BadSectorPrompt {
 public:
  BadSectorAnswer AskBadSector() override { return BadSectorAnswer::Retry; }
};
RetryPrompt defaultPrompt;
std::atomic<BadSectorPrompt*> currentPrompt{nullptr};

// Two workers meeting bad sectors at once must not both raise the question.
std::mutex questionMutex;

bool IsAllAnswer(BadSectorAnswer a) { return a == BadSectorAnswer::RetryAll || a == BadSectorAnswer::SkipAll; }
bool IsRetryAnswer(BadSectorAnswer a) { return a == BadSectorAnswer::Retry || a == BadSectorAnswer::RetryAll; }

// Runs step 1 of the policy and tells whether the run is to be re-read sector by sector.
bool DecideRetry() {
  if (!IsAllAnswer(CurrentBadSectorAnswer())) {
    std::lock_guard<std::mutex> lock(questionMutex);
    // Another thread may have stored an "All" answer while this one waited for the question.
    if (!IsAllAnswer(CurrentBadSectorAnswer())) ShowBadSectorDialog();
  }
  return IsRetryAnswer(CurrentBadSectorAnswer());
}

// The part of [first, first + count) that lies inside a disk of `diskSectors` sectors.
uint32_t SectorsInsideDisk(uint64_t first, uint32_t count, uint64_t diskSectors) {
  if (first >= diskSectors) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(count, diskSectors - first));
}

bool ReadNt(size_t disk, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer) {
  auto diskSectors = DiskSectorCount(disk);
  if (!diskSectors) return false;  // cannot be opened: nothing read, nothing shown
  const uint32_t inside = SectorsInsideDisk(firstSector, sectorCount, *diskSectors);
  if (inside == 0) return false;
  DiskReadStatus status = ReadDiskRun(disk, firstSector, inside, buffer);
  if (status == DiskReadStatus::Ok) return inside == sectorCount;
  if (status == DiskReadStatus::CannotOpen) return false;
  if (DecideRetry()) {
    for (uint32_t i = 0; i < inside; ++i)
      ReadDiskRun(disk, firstSector + i, 1, buffer + static_cast<size_t>(i) * kSectorSize);
  }
  return false;
}

// Library state of the 95/98/Me route: loaded on first use, kept for the life of the process.
std::mutex libraryMutex;
std::unique_ptr<SharedObject> disk32Library;
ReadDisk32Function readDisk32 = nullptr;

ReadDisk32Function LoadReadDisk32() {
  std::lock_guard<std::mutex> lock(libraryMutex);
  if (!disk32Library) {
    disk32Library = SharedObject::Load(kDisk32Library);
    if (!disk32Library) {
      ShowError("disk32.dll not found", kAppTitle);
      return nullptr;
    }
  }
  if (!readDisk32) {
    readDisk32 = reinterpret_cast<ReadDisk32Function>(disk32Library->Lookup(kReadDisk32Export));
    if (!readDisk32) {
      ShowError("Readdisk32 function not found", kAppTitle);
      return nullptr;
    }
  }
  return readDisk32;
}

bool ReadThroughDisk32(const char* devicePath, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer) {
  ReadDisk32Function read = LoadReadDisk32();
  if (!read) return false;
  const char digit = devicePath[kDigitIndex];
  const uint32_t drive = 0x80 + static_cast<uint32_t>(digit - '0');
  // This route addresses only the first 2^32 sectors: the high half of the sector number is not passed on.
  const uint32_t start = static_cast<uint32_t>(firstSector);
  uint32_t count = sectorCount;
  bool pastEnd = false;
  if (auto diskSectors = DiskSectorCount(drive - 0x80)) {
    count = SectorsInsideDisk(start, sectorCount, *diskSectors);
    pastEnd = count < sectorCount;
    if (count == 0) return false;
  }
  if (read(drive, 0, 0, 1, count, buffer, start, 1) != 0) return !pastEnd;
  if (DecideRetry()) {
    for (uint32_t i = 0; i < count; ++i)
      read(drive, 0, 0, 1, 1, buffer + static_cast<size_t>(i) * kSectorSize, start + i, 1);
  }
  return false;
}

}  // namespace

std::optional<size_t> DiskNumberOfDevicePath(const char* devicePath) {
  if (!devicePath) return std::nullopt;
  for (size_t n = 0; n < kDevicePathCount; ++n)
    if (std::strcmp(devicePath, DevicePathTable[n]) == 0) return n;
  return std::nullopt;
}

char PlatformFamily() { return platformFamily.load(); }
void SetPlatformFamily(char family) { platformFamily.store(family); }

char ComputePlatformFamily() {
  auto version = QueryPlatformVersion();
  char family = version && (version->platformId % 2) == 1 ? 'F' : 'N';
  SetPlatformFamily(family);
  return family;
}

BadSectorAnswer CurrentBadSectorAnswer() { return static_cast<BadSectorAnswer>(badSectorAnswer.load()); }
void StoreBadSectorAnswer(BadSectorAnswer answer) { badSectorAnswer.store(static_cast<int>(answer)); }

void SetBadSectorPrompt(BadSectorPrompt* prompt) { currentPrompt.store(prompt); }

void ShowBadSectorDialog() {
  BadSectorPrompt* prompt = currentPrompt.load();
  StoreBadSectorAnswer((prompt ? prompt : &defaultPrompt)->AskBadSector());
}

bool ReadSectors(const char* devicePath, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer) {
  auto disk = DiskNumberOfDevicePath(devicePath);
  if (!disk || !buffer) return false;
  switch (PlatformFamily()) {
    case 'N': return ReadNt(*disk, firstSector, sectorCount, buffer);
    case 'F': return ReadThroughDisk32(devicePath, firstSector, sectorCount, buffer);
    default: return false;
  }
}

bool ReadDiskSectors(size_t diskNumber, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer) {
  if (diskNumber >= kDevicePathCount) return false;
  return ReadSectors(DevicePathTable[diskNumber], firstSector, sectorCount, buffer);
}

}  // namespace sm
