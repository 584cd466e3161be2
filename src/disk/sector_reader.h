// sector_reader.h --- ReadSectors: the one way disk content is read, under the bad-sector policy.
//
// A run of 512-byte sectors of one disk, addressed by absolute sector number, is read into the caller's buffer.
// When the run cannot be read the user is asked (once, or once for all) whether to re-read it sector by sector
// or to skip it; the answer is remembered for the rest of the process. Sectors that still cannot be read keep
// whatever the buffer held: callers needing a defined content clear the buffer first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sm {

// "\\.\PhysicalDrive" followed by N: entry N names disk N of the disk list. The table covers every disk the
// enumeration can list (0 to 25); the character at index 17 is the disk's first digit.
inline constexpr size_t kDevicePathCount = 26;
inline constexpr size_t kDevicePathLength = 20;
extern const char DevicePathTable[kDevicePathCount][kDevicePathLength];

// The disk number a device path names, or nullopt for a text that is not one of the table's paths.
std::optional<size_t> DiskNumberOfDevicePath(const char* devicePath);

// 'N' selects the NT reading route, 'F' the 95/98/Me route through disk32.dll; any other value reads nothing.
char PlatformFamily();
void SetPlatformFamily(char family);
// 'F' when the platform identifier is odd, else 'N' (also when the version cannot be read). Stores and returns it.
char ComputePlatformFamily();

enum class BadSectorAnswer : int { Retry = 0, Skip = 1, RetryAll = 2, SkipAll = 3 };

BadSectorAnswer CurrentBadSectorAnswer();
// Only the bad-sector question stores answers; the command line also presets an "All" answer from its options.
void StoreBadSectorAnswer(BadSectorAnswer answer);

// Asks the user what to do about a failed read ("Bad Sector Encountered"). Runs on the thread that met the
// failure and blocks it until answered. Closing the question without a choice answers Skip.
class BadSectorPrompt {
 public:
  virtual ~BadSectorPrompt() = default;
  virtual BadSectorAnswer AskBadSector() = 0;
};

// Installs the process-wide prompt; nullptr restores the default, which answers Retry without asking.
void SetBadSectorPrompt(BadSectorPrompt* prompt);

// Asks through the installed prompt and stores the answer.
void ShowBadSectorDialog();

// Reads `sectorCount` sectors from `firstSector` of the disk named by `devicePath` into `buffer`
// (sectorCount × 512 bytes). True only when the whole run was read by one request. A run reaching past the end
// of the disk reads the sectors inside it and returns false without asking: the end of a disk is not a bad
// sector. A disk that cannot be opened reads nothing and asks nothing.
bool ReadSectors(const char* devicePath, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer);

// ReadSectors on the device path of disk `diskNumber` (false for a number outside the table).
bool ReadDiskSectors(size_t diskNumber, uint64_t firstSector, uint32_t sectorCount, uint8_t* buffer);

}  // namespace sm
