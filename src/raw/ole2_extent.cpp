// ole2_extent.cpp --- the exact length of a compound file from its FAT, and its type from its stream names.
//
// The length is (index of the last used FAT entry + 2) sectors: the used sectors plus the header's. The FAT is
// found through the header's 109 DIFAT entries and the DIFAT chain. The type comes from the names of the
// streams directly below the root storage ("WordDocument", "Workbook"/"Book", "PowerPoint Document"), so that a
// Word file holding an embedded sheet is still a Word file.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "raw/document_extent.h"
#include "raw/ole2_header.h"

namespace sm::raw {
namespace {

constexpr uint32_t kEntryBytes = 128;
constexpr size_t kMaxDirectoryEntries = 1u << 16;

struct Ole2File {
  ByteSource& source;
  uint64_t start;
  Ole2Header header;
  std::vector<uint32_t> fatSectors;  // FAT sector numbers, in FAT order

  uint32_t sectorBytes() const { return header.sectorBytes(); }
  uint32_t entriesPerFatSector() const { return sectorBytes() / 4; }
  // Byte offset of sector n: the header occupies "sector -1", also with 4096-byte sectors.
  uint64_t SectorOffset(uint32_t n) const { return start + (uint64_t{n} + 1) * sectorBytes(); }
  bool ReadSector(uint32_t n, std::vector<uint8_t>* out) const {
    out->resize(sectorBytes());
    return n <= kOle2MaxRegSect && source.Read(SectorOffset(n), *out);
  }
};

// Collects the FAT sector numbers from the header and the DIFAT chain. Empty reason on success; `cut` tells a
// chain that runs out of the source from one that is damaged.
std::string_view LoadFatSectorNumbers(Ole2File& f, bool* cut) {
  const Ole2Header& h = f.header;
  const uint32_t inHeader = std::min(h.fatSectors, kOle2DifatInHeader);
  f.fatSectors.assign(h.difat.begin(), h.difat.begin() + inHeader);
  uint32_t next = h.firstDifatSector;
  std::vector<uint8_t> sector;
  // The chain is followed for exactly the header's count of DIFAT sectors: some writers end it with FREESECT
  // rather than ENDOFCHAIN, and a loop can go round no more often than that count.
  for (uint32_t k = 0; k < h.difatSectors && f.fatSectors.size() < h.fatSectors; ++k) {
    if (next > kOle2MaxRegSect) return "DIFAT chain ends before the FAT is named";
    if (!f.ReadSector(next, &sector)) {
      *cut = true;
      return "DIFAT sector past the end of the range";
    }
    for (uint32_t i = 0; i < h.difatEntriesPerSector() && f.fatSectors.size() < h.fatSectors; ++i)
      f.fatSectors.push_back(loadLe32(sector, size_t{i} * 4));
    next = loadLe32(sector, sector.size() - 4);
  }
  if (f.fatSectors.size() < h.fatSectors) return "DIFAT chain ends before the FAT is named";
  for (uint32_t n : f.fatSectors)
    if (n > kOle2MaxRegSect) return "FAT sector number out of range";
  return {};
}

// The FAT entry of sector n, or nullopt when its FAT sector cannot be read.
std::optional<uint32_t> FatEntry(const Ole2File& f, uint32_t n, std::vector<uint8_t>* scratch) {
  const uint32_t index = n / f.entriesPerFatSector();
  if (index >= f.fatSectors.size() || !f.ReadSector(f.fatSectors[index], scratch)) return std::nullopt;
  return loadLe32(*scratch, size_t{n % f.entriesPerFatSector()} * 4);
}

struct DirectoryEntry {
  std::string name;  // upper-cased ASCII ('?' for other characters)
  uint8_t type = 0;  // 1 storage, 2 stream, 5 root
  uint32_t left = kOle2FreeSect, right = kOle2FreeSect, child = kOle2FreeSect;
};

DirectoryEntry DecodeEntry(std::span<const uint8_t> e) {
  DirectoryEntry d;
  const uint16_t nameBytes = std::min<uint16_t>(loadLe16(e, 0x40), 64);
  for (size_t i = 0; i + 1 < nameBytes; i += 2) {
    const uint16_t c = loadLe16(e, i);
    if (c == 0) break;
    d.name += c < 0x80 ? static_cast<char>(std::toupper(c)) : '?';
  }
  d.type = e[0x42];
  d.left = loadLe32(e, 0x44);
  d.right = loadLe32(e, 0x48);
  d.child = loadLe32(e, 0x4C);
  return d;
}

std::optional<RawFileType> TypeOfStreamName(const std::string& upperName) {
  if (upperName == "WORDDOCUMENT") return RawFileType::Doc;
  if (upperName == "POWERPOINT DOCUMENT") return RawFileType::Ppt;
  if (upperName == "WORKBOOK" || upperName == "BOOK") return RawFileType::Xls;
  return std::nullopt;
}

// The type named by the streams directly below the root: the root's child and its siblings, walked with a
// visited set (a damaged tree may loop). When the tree gives nothing, any stream of the directory decides.
std::optional<RawFileType> TypeFromDirectory(const std::vector<DirectoryEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  std::optional<RawFileType> found;
  auto consider = [&](const DirectoryEntry& e) {
    if (e.type != 2) return;
    auto t = TypeOfStreamName(e.name);
    // Word and PowerPoint files may carry a "Workbook" of an embedded chart: their own stream wins.
    if (t && (!found || *found == RawFileType::Xls)) found = t;
  };
  std::vector<bool> seen(entries.size(), false);
  std::vector<uint32_t> stack;
  if (entries[0].type == 5) stack.push_back(entries[0].child);
  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    if (i >= entries.size() || seen[i]) continue;
    seen[i] = true;
    consider(entries[i]);
    stack.push_back(entries[i].left);
    stack.push_back(entries[i].right);
  }
  if (!found)
    for (const auto& e : entries) consider(e);
  return found;
}

// Reads the directory chain (every sector inside the file's length) and types the file. nullopt when a
// directory sector lies outside the file or the source.
std::optional<std::optional<RawFileType>> ReadDirectoryType(const Ole2File& f, uint32_t usedSectors,
                                                            std::string_view* problem) {
  std::vector<DirectoryEntry> entries;
  std::vector<uint8_t> sector, scratch;
  uint32_t n = f.header.firstDirectorySector;
  for (uint32_t steps = 0; n != kOle2EndOfChain; ++steps) {
    if (steps >= usedSectors || n >= usedSectors) {
      *problem = steps >= usedSectors ? "directory chain loops" : "directory sector outside the file";
      return std::nullopt;
    }
    if (!f.ReadSector(n, &sector)) {
      *problem = "directory sector past the end of the range";
      return std::nullopt;
    }
    for (size_t off = 0; off + kEntryBytes <= sector.size() && entries.size() < kMaxDirectoryEntries;
         off += kEntryBytes)
      entries.push_back(DecodeEntry(std::span<const uint8_t>(sector).subspan(off, kEntryBytes)));
    auto next = FatEntry(f, n, &scratch);
    if (!next) {
      *problem = "FAT sector past the end of the range";
      return std::nullopt;
    }
    n = *next;
  }
  return TypeFromDirectory(entries);
}

}  // namespace

DocumentExtent MeasureOle2(ByteSource& source, uint64_t start) {
  std::vector<uint8_t> first(kOle2HeaderBytes);
  if (!source.Read(start, first)) return Refused("header cut short");
  Ole2File f{source, start, {}, {}};
  if (auto reason = DecodeOle2Header(first, &f.header); !reason.empty()) return Refused(reason);
  const DocumentKind unknown{RawFileType::Doc};  // what a cut file is written as when its directory is lost

  bool cut = false;
  if (auto reason = LoadFatSectorNumbers(f, &cut); !reason.empty())
    return cut ? Cut(unknown, 0, reason) : Refused(reason);

  // The last used FAT entry: FAT sectors from the last backwards, each from its end, past FREESECT entries.
  // FATSECT and DIFSECT entries count as used: those sectors belong to the file.
  std::optional<uint64_t> lastUsed;
  std::vector<uint8_t> sector;
  for (size_t k = f.fatSectors.size(); k-- > 0 && !lastUsed;) {
    if (!f.ReadSector(f.fatSectors[k], &sector)) return Cut(unknown, 0, "FAT sector past the end of the range");
    for (uint32_t i = f.entriesPerFatSector(); i-- > 0;) {
      if (loadLe32(sector, size_t{i} * 4) != kOle2FreeSect) {
        lastUsed = uint64_t{k} * f.entriesPerFatSector() + i;
        break;
      }
    }
  }
  if (!lastUsed) return Refused("FAT holds no used sector");
  const uint64_t usedSectors = *lastUsed + 1;
  const uint64_t length = (usedSectors + 1) * f.sectorBytes();
  for (uint32_t n : f.fatSectors)
    if (n >= usedSectors) return Cut(unknown, length, "FAT sector outside the file");

  std::string_view problem;
  auto type = ReadDirectoryType(f, static_cast<uint32_t>(std::min<uint64_t>(usedSectors, UINT32_MAX)), &problem);
  const DocumentKind kind{type && *type ? **type : RawFileType::Doc};
  if (start + length > source.size()) return Cut(kind, length, "the file runs past the end of the range");
  if (!type) return Cut(kind, length, problem);
  if (!*type) return {ExtentStatus::Foreign, length, {}, "no Word, Excel or PowerPoint stream"};
  return Whole(kind, length);
}

}  // namespace sm::raw
