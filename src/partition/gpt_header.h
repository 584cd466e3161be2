// gpt_header.h --- decoding and checking a GUID partition table header and its entries, from bytes.
//
// Nothing here reads the disk: the reader of the table (gpt_reader.h) hands the bytes in, so that every check can
// be tested and fuzzed on its own. Every field is untrusted: a header passes only when its signature, size, CRC,
// own position, usable range and entry-array geometry are all sane.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sm {

using Guid = std::array<uint8_t, 16>;  // as stored on disk (first three fields little-endian)

// The on-disk bytes of a GUID written as text ("0FC63DAF-8483-4772-8E79-3D69D8477DE4"); all zeros when the text
// is not a GUID.
Guid GuidFromText(std::string_view text);

// Linux file system data, and the basic-data type older partitioners gave Linux partitions too.
extern const Guid kLinuxFileSystemGuid;
extern const Guid kBasicDataGuid;

inline constexpr uint32_t kGptHeaderMinSize = 92;
inline constexpr uint32_t kGptEntryUnit = 128;    // entry sizes are multiples of this
inline constexpr uint32_t kMaxGptEntries = 4096;  // more is damage, not a table
inline constexpr uint32_t kMaxGptEntryBytes = 4096;
inline constexpr uint32_t kMaxGptArrayBytes = 1 << 20;

struct GptHeader {
  uint32_t headerSize = 0;
  uint32_t headerCrc = 0;
  uint64_t myLba = 0;
  uint64_t alternateLba = 0;
  uint64_t firstUsableLba = 0;
  uint64_t lastUsableLba = 0;
  uint64_t entryLba = 0;
  uint32_t entryCount = 0;
  uint32_t entrySize = 0;
  uint32_t entryArrayCrc = 0;

  uint64_t EntryArrayBytes() const { return uint64_t{entryCount} * entrySize; }
};

// Why a header (or its entry array) is not used; None when it is sound.
enum class GptFault {
  None,
  Unreadable,        // the header's sector could not be read
  NoSignature,       // no "EFI PART"
  BadHeaderSize,     // below 92 or above the logical sector size
  BadHeaderCrc,      // CRC32 over the header with its CRC field zeroed differs
  WrongPosition,     // MyLBA is not where the header was read
  BadUsableRange,    // first usable after last usable, past the disk, or the header inside the range
  BadEntryGeometry,  // entry size not a multiple of 128 (or too large), no entries, or too many
  EntriesOutside,    // the entry array lies (partly) outside the disk
  BadEntriesCrc,     // the entry array's CRC32 differs (or it could not be read)
};

const char* GptFaultName(GptFault fault);

// Checks the header in `block` (one logical sector, `block.size()` bytes) read at `lba`. `diskLbas` is the disk's
// size in logical sectors, 0 when unknown (the bounds against the disk's end are then not checked).
GptFault CheckGptHeader(std::span<const uint8_t> block, uint64_t lba, uint64_t diskLbas, GptHeader* header);

// True when the entry array's CRC32 matches the header's.
bool EntryArrayMatches(const GptHeader& header, std::span<const uint8_t> array);

struct GptEntry {
  Guid type{};
  uint64_t firstLba = 0;
  uint64_t lastLba = 0;  // inclusive

  bool used() const { return type != Guid{}; }
};

// Entry `index` of `array` (entry size from the header); the caller keeps index below the header's count.
GptEntry DecodeGptEntry(std::span<const uint8_t> array, uint32_t entrySize, uint32_t index);

}  // namespace sm
