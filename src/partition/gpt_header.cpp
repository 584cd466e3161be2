// gpt_header.cpp --- the GPT header checks and the entry decoder.
#include "partition/gpt_header.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "platform/byte_order.h"

namespace sm {
namespace {

// Checks GPT headers and decodes entries from raw bytes. CheckGptHeader runs its checks in a fixed
// order: signature, size, CRC over a copy with the CRC field zeroed, own position, usable range,
// entry geometry, then array placement. It returns the first fault it finds. The decoded fields
// are handed back once the CRC holds, even when a later check fails. EntryArrayMatches then checks
// the array's CRC, and DecodeGptEntry reads the type and LBAs from each entry's first 128 bytes.
constexpr uint8_t kSignature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};

// Returns -1 for any non-hex character, which makes GuidFromText return the all-zero GUID.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; arrays here are at most 1 MiB, but feed it in pieces all the same.
  while (!bytes.empty()) {
    // Pieces of at most 1 MiB keep the cast to uInt from truncating; each call continues the
    // running CRC.
    const size_t piece = std::min<size_t>(bytes.size(), 1 << 20);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace

Guid GuidFromText(std::string_view text) {
  // Groups of 8-4-4-4-12 hex digits; the first three groups are stored little-endian.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return {};
  std::array<uint8_t, 16> bigEndian{};
  size_t out = 0;
  for (size_t i = 0; i < text.size() && out < 16; ++i) {
    if (text[i] == '-') continue;
    const int high = HexValue(text[i]), low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    if (high < 0 || low < 0) return {};
    bigEndian[out++] = static_cast<uint8_t>(high * 16 + low);
    // Skips the low digit that was just consumed, so `i` moves two characters per byte.
    ++i;
  }
  if (out != 16) return {};
  Guid g{};
  // Reverses bytes 0–3 and swaps 4–5 and 6–7; the last eight bytes stay in text order. For
  // example, "0FC63DAF" is stored as AF 3D C6 0F.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g[i] = bigEndian[order[i]];
  return g;
}

const Guid kLinuxFileSystemGuid = GuidFromText("0FC63DAF-8483-4772-8E79-3D69D8477DE4");
const Guid kBasicDataGuid = GuidFromText("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");

const char* GptFaultName(GptFault fault) {
  switch (fault) {
    case GptFault::None:
      return "sound";
    case GptFault::Unreadable:
      return "header unreadable";
    case GptFault::NoSignature:
      return "no GPT signature";
    case GptFault::BadHeaderSize:
      return "bad header size";
    case GptFault::BadHeaderCrc:
      return "header CRC mismatch";
    case GptFault::WrongPosition:
      return "header not at its own LBA";
    case GptFault::BadUsableRange:
      return "bad usable LBA range";
    case GptFault::BadEntryGeometry:
      return "bad entry size or count";
    case GptFault::EntriesOutside:
      return "entry array outside the disk";
    case GptFault::BadEntriesCrc:
      return "entry array CRC mismatch";
  }
  return "?";
}

GptFault CheckGptHeader(std::span<const uint8_t> block, uint64_t lba, uint64_t diskLbas, GptHeader* header) {
  if (block.size() < 512 || !std::equal(std::begin(kSignature), std::end(kSignature), block.begin()))
    return GptFault::NoSignature;
  GptHeader h;
  h.headerSize = loadLe32(block, 0x0C);
  // Bounding the size by the block keeps the copy below inside `block`.
  if (h.headerSize < kGptHeaderMinSize || h.headerSize > block.size()) return GptFault::BadHeaderSize;
  h.headerCrc = loadLe32(block, 0x10);
  std::vector<uint8_t> copy(block.begin(), block.begin() + h.headerSize);
  storeLe32(copy, 0x10, 0);
  if (Crc32(copy) != h.headerCrc) return GptFault::BadHeaderCrc;
  h.myLba = loadLe64(block, 0x18);
  h.alternateLba = loadLe64(block, 0x20);
  h.firstUsableLba = loadLe64(block, 0x28);
  h.lastUsableLba = loadLe64(block, 0x30);
  h.entryLba = loadLe64(block, 0x48);
  h.entryCount = loadLe32(block, 0x50);
  h.entrySize = loadLe32(block, 0x54);
  h.entryArrayCrc = loadLe32(block, 0x58);
  // Written before the position and range checks so that the caller can still use AlternateLBA
  // from a header whose CRC held.
  if (header) *header = h;
  if (h.myLba != lba) return GptFault::WrongPosition;
  if (h.firstUsableLba > h.lastUsableLba || (diskLbas != 0 && h.lastUsableLba >= diskLbas) ||
      (h.myLba >= h.firstUsableLba && h.myLba <= h.lastUsableLba))
    return GptFault::BadUsableRange;
  if (h.entrySize == 0 || h.entrySize % kGptEntryUnit != 0 || h.entrySize > kMaxGptEntryBytes || h.entryCount == 0 ||
      h.entryCount > kMaxGptEntries || h.EntryArrayBytes() > kMaxGptArrayBytes)
    return GptFault::BadEntryGeometry;
  // Rounds the array up to whole logical sectors: 128 entries of 128 bytes is 16384 bytes, which
  // is 32 LBAs of 512 bytes.
  const uint64_t arrayLbas = (h.EntryArrayBytes() + block.size() - 1) / block.size();
  // The UINT64_MAX test keeps the addition from overflowing. The array must end at or before the
  // first usable LBA, or start after the last one.
  if (h.entryLba < 1 || h.entryLba == h.myLba || h.entryLba > UINT64_MAX - arrayLbas ||
      (diskLbas != 0 && h.entryLba + arrayLbas > diskLbas) ||
      (h.entryLba + arrayLbas > h.firstUsableLba && h.entryLba <= h.lastUsableLba))
    return GptFault::EntriesOutside;
  return GptFault::None;
}

bool EntryArrayMatches(const GptHeader& header, std::span<const uint8_t> array) {
  if (array.size() < header.EntryArrayBytes()) return false;
  // Only EntryArrayBytes are covered, so any padding from rounding up to whole sectors is left out
  // of the CRC.
  return Crc32(array.first(static_cast<size_t>(header.EntryArrayBytes()))) == header.entryArrayCrc;
}

GptEntry DecodeGptEntry(std::span<const uint8_t> array, uint32_t entrySize, uint32_t index) {
  GptEntry e;
  const size_t at = size_t{entrySize} * index;
  // An entry that is too small or runs past the array yields an all-zero type, which used()
  // reports as unused.
  if (entrySize < kGptEntryUnit || at + kGptEntryUnit > array.size()) return e;
  // Only the first 128 bytes are decoded: the type at 0, the first LBA at 0x20 and the last LBA at
  // 0x28.
  const auto entry = array.subspan(at, kGptEntryUnit);
  std::copy_n(entry.begin(), 16, e.type.begin());
  e.firstLba = loadLe64(entry, 0x20);
  e.lastLba = loadLe64(entry, 0x28);
  return e;
}

}  // namespace sm
