// ole2_header.cpp --- decoding and checking the compound-file header.
#include "raw/ole2_header.h"

#include <cstring>

#include "platform/byte_order.h"

namespace sm::raw {

// Every field is decoded before any check runs, so on a refusal `h` may already hold values that
// failed. The order of the checks decides which reason is returned: size, signature and CLSID
// first, then the decoded fields.
std::string_view DecodeOle2Header(std::span<const uint8_t> b, Ole2Header* h) {
  static constexpr uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (b.size() < kOle2HeaderBytes) return "header cut short";
  if (std::memcmp(b.data(), kSignature, sizeof kSignature) != 0) return "no compound-file signature";
  for (size_t i = 0x08; i < 0x18; ++i)
    if (b[i] != 0) return "header CLSID not zero";
  h->majorVersion = loadLe16(b, 0x1A);
  h->byteOrder = loadLe16(b, 0x1C);
  h->sectorShift = loadLe16(b, 0x1E);
  h->miniSectorShift = loadLe16(b, 0x20);
  h->directorySectors = loadLe32(b, 0x28);
  h->fatSectors = loadLe32(b, 0x2C);
  h->firstDirectorySector = loadLe32(b, 0x30);
  h->firstDifatSector = loadLe32(b, 0x44);
  h->difatSectors = loadLe32(b, 0x48);
  for (uint32_t i = 0; i < kOle2DifatInHeader; ++i) h->difat[i] = loadLe32(b, 0x4C + 4 * i);

  if (h->byteOrder != 0xFFFE) return "byte order not FFFE";
  // Version 3 requires shift 9 (sectorBytes() = 512) and a zero directory-sector count. Version 4
  // requires shift 12 (4096).
  if (h->majorVersion == 3) {
    if (h->sectorShift != 9) return "version 3 without 512-byte sectors";
    if (h->directorySectors != 0) return "version 3 with a directory-sector count";
  } else if (h->majorVersion == 4) {
    if (h->sectorShift != 12) return "version 4 without 4096-byte sectors";
  } else {
    return "major version neither 3 nor 4";
  }
  if (h->miniSectorShift != 6) return "mini sectors not 64 bytes";
  for (size_t i = 0x22; i < 0x28; ++i)
    if (b[i] != 0) return "reserved bytes not zero";
  if (h->fatSectors == 0) return "no FAT sector";
  if (h->fatSectors > kOle2MaxFatSectors) return "more FAT sectors than a readable file has";
  // Example with 512-byte sectors: difatEntriesPerSector() is 512/4 − 1 = 127, so 2 DIFAT sectors
  // name 109 + 2 × 127 = 363 FAT sectors. The product is taken in 64 bits, so a huge DIFAT count
  // cannot wrap.
  const uint64_t nameable = kOle2DifatInHeader + uint64_t{h->difatSectors} * h->difatEntriesPerSector();
  if (h->fatSectors > nameable) return "more FAT sectors than the DIFAT names";
  // DIFAT sectors beyond what the FAT count needs would name nothing: a count that large is damage.
  const uint64_t needed =
      h->fatSectors <= kOle2DifatInHeader
          ? 0
          : (h->fatSectors - kOle2DifatInHeader + h->difatEntriesPerSector() - 1) / h->difatEntriesPerSector();
  // Example: 300 FAT sectors of 512 bytes need (300 − 109 + 126) / 127 = 2 DIFAT sectors, so
  // counts up to 3 pass and 4 is refused. With 109 or fewer FAT sectors, up to one DIFAT sector
  // passes.
  if (h->difatSectors > needed + 1) return "more DIFAT sectors than the FAT needs";
  return {};
}

}  // namespace sm::raw
