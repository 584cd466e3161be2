// zip_extent.cpp --- the end of a ZIP archive at the end record that points back to its start, and what the
// archive holds (Office Open XML, OpenDocument or a plain archive) from its central directory.
//
// Walking local headers alone cannot find the end: members written with a data descriptor carry no sizes in
// their local header. The end-of-central-directory record can: its central-directory offset is relative to the
// archive's first byte, so the record of an archive stored inside this one (or of the next archive on the disk)
// does not point back to this start.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "raw/document_extent.h"

namespace sm::raw {
namespace {

constexpr uint32_t kLocalHeaderBytes = 30;
constexpr uint32_t kCentralHeaderBytes = 46;
constexpr uint32_t kEndRecordBytes = 22;
constexpr uint32_t kZip64LocatorBytes = 20;
constexpr uint32_t kZip64RecordBytes = 56;
constexpr uint8_t kEndSignature[] = {0x50, 0x4B, 0x05, 0x06};
// How far past its start an archive's end record is looked for.
constexpr uint64_t kMaxArchiveBytes = uint64_t{16} << 30;
constexpr size_t kMaxCentralEntries = 1u << 20;

bool KnownMethod(uint16_t method) {
  // Stored, the legacy shrink/reduce/implode methods, deflate, deflate64, DCL implode, bzip2, LZMA, IBM TERSE
  // and LZ77, zstd, MP3, xz, JPEG, WavPack, PPMd, AE-x encryption.
  static constexpr uint16_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14, 18, 19, 93, 94, 95, 96, 97, 98, 99};
  return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

struct LocalHeader {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t compressedSize = 0;
  std::string name;
  uint16_t extraLength = 0;
};

// The checks of a local-file header that opens an archive: version needed 1.0 to 6.3, known flags and
// method, a name of 1 to 1,024 bytes without NUL.
std::string_view DecodeLocalHeader(ByteSource& source, uint64_t at, LocalHeader* h) {
  uint8_t b[kLocalHeaderBytes];
  if (!source.Read(at, b)) return "local header cut short";
  if (loadLe32(b, 0) != 0x04034B50) return "no local-header signature";
  const uint16_t version = loadLe16(b, 4);
  if (version < 10 || version > 63) return "version needed out of range";
  h->flags = loadLe16(b, 6);
  if (h->flags & 0xC780) return "unknown flags";  // bits 7-10, 14 and 15 are unused
  h->method = loadLe16(b, 8);
  if (!KnownMethod(h->method)) return "unknown method";
  h->compressedSize = loadLe32(b, 18);
  const uint16_t nameLength = loadLe16(b, 26);
  h->extraLength = loadLe16(b, 28);
  if (nameLength == 0 || nameLength > 1024) return "name length out of range";
  h->name.resize(nameLength);
  if (!source.Read(at + kLocalHeaderBytes, {reinterpret_cast<uint8_t*>(h->name.data()), nameLength}))
    return "local header cut short";
  if (h->name.find('\0') != std::string::npos) return "NUL in the name";
  return {};
}

struct CentralDirectory {
  uint64_t offset = 0;  // relative to the archive's start
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The central directory an end record at `end` describes, when it points back to `start`: the directory ends
// where the end record (or the ZIP64 end record before its locator) begins and starts with a central header.
std::optional<CentralDirectory> PointsBack(ByteSource& source, uint64_t start, uint64_t end) {
  uint8_t e[kEndRecordBytes];
  if (!source.Read(end, e)) return std::nullopt;
  if (loadLe16(e, 4) != 0 || loadLe16(e, 6) != 0) return std::nullopt;  // archives split over disks
  if (loadLe16(e, 8) != loadLe16(e, 10)) return std::nullopt;
  CentralDirectory cd{loadLe32(e, 16), loadLe32(e, 12), loadLe16(e, 10)};
  uint64_t directoryEnd = end;
  uint8_t locator[kZip64LocatorBytes];
  if (end - start >= kZip64LocatorBytes && source.Read(end - kZip64LocatorBytes, locator) &&
      loadLe32(locator, 0) == 0x07064B50) {
    // ZIP64: the 64-bit record named by the locator holds the real offset, size and count.
    const uint64_t recordAt = start + loadLe64(locator, 8);
    uint8_t r[kZip64RecordBytes];
    if (loadLe64(locator, 8) > end - start || !source.Read(recordAt, r) || loadLe32(r, 0) != 0x06064B50)
      return std::nullopt;
    const uint64_t recordSize = loadLe64(r, 4);
    if (recordSize > end - recordAt || recordAt + 12 + recordSize != end - kZip64LocatorBytes) return std::nullopt;
    cd = {loadLe64(r, 48), loadLe64(r, 40), loadLe64(r, 32)};
    directoryEnd = recordAt;
  }
  if (cd.offset > directoryEnd - start || cd.size != directoryEnd - start - cd.offset) return std::nullopt;
  uint8_t signature[4];
  if (cd.entries == 0 || !source.Read(start + cd.offset, signature) || loadLe32(signature, 0) != 0x02014B50)
    return std::nullopt;
  return cd;
}

// Office Open XML by its part names in the central directory (whose names are never compressed; the content
// types part may come last, as some writers put it).
ZipFlavour FlavourOfCentralDirectory(ByteSource& source, uint64_t start, const CentralDirectory& cd) {
  bool contentTypes = false, word = false, excel = false, powerPoint = false;
  uint64_t at = start + cd.offset;
  const uint64_t end = at + cd.size;
  std::string name;
  for (size_t i = 0; i < cd.entries && i < kMaxCentralEntries && end - at >= kCentralHeaderBytes; ++i) {
    uint8_t h[kCentralHeaderBytes];
    if (!source.Read(at, h) || loadLe32(h, 0) != 0x02014B50) break;
    const uint16_t n = loadLe16(h, 28), m = loadLe16(h, 30), k = loadLe16(h, 32);
    name.resize(n);
    if (!source.Read(at + kCentralHeaderBytes, {reinterpret_cast<uint8_t*>(name.data()), n})) break;
    contentTypes = contentTypes || name == "[Content_Types].xml";
    word = word || name == "word/document.xml";
    excel = excel || name == "xl/workbook.xml";
    powerPoint = powerPoint || name == "ppt/presentation.xml";
    at += kCentralHeaderBytes + uint64_t{n} + m + k;
  }
  if (!contentTypes) return ZipFlavour::Plain;
  if (word) return ZipFlavour::Docx;
  if (excel) return ZipFlavour::Xlsx;
  if (powerPoint) return ZipFlavour::Pptx;
  return ZipFlavour::Plain;
}

// OpenDocument: the first member is "mimetype", stored, holding the document's media type.
std::optional<ZipFlavour> FlavourOfMimetype(ByteSource& source, uint64_t start, const LocalHeader& first) {
  if (first.name != "mimetype" || first.method != 0 || first.compressedSize > 256) return std::nullopt;
  std::string type(first.compressedSize, '\0');
  const uint64_t data = start + kLocalHeaderBytes + first.name.size() + first.extraLength;
  if (!source.Read(data, {reinterpret_cast<uint8_t*>(type.data()), type.size()})) return std::nullopt;
  if (type == "application/vnd.oasis.opendocument.text") return ZipFlavour::Odt;
  if (type == "application/vnd.oasis.opendocument.spreadsheet") return ZipFlavour::Ods;
  if (type == "application/vnd.oasis.opendocument.presentation") return ZipFlavour::Odp;
  return std::nullopt;
}

// The next end-record signature at or after `from`, from the index where it covers `from`.
std::optional<uint64_t> NextEndSignature(ByteSource& source, uint64_t from, uint64_t limit, ZipEndIndex* index) {
  if (!index) return FindForward(source, from, limit, kEndSignature);
  if (from >= index->from && from <= index->to) {
    auto it = std::lower_bound(index->ends.begin(), index->ends.end(), from);
    if (it != index->ends.end()) return *it;
    from = index->to;
  } else {
    *index = {from, from, {}};
  }
  auto found = FindForward(source, from, limit, kEndSignature);
  if (found) {
    index->ends.push_back(*found);
    index->to = *found + 1;
  } else {
    index->to = std::max(index->to, limit);
  }
  return found;
}

}  // namespace

DocumentExtent MeasureZip(ByteSource& source, uint64_t start, ZipEndIndex* index) {
  LocalHeader first;
  if (auto reason = DecodeLocalHeader(source, start, &first); !reason.empty()) return Refused(reason);
  const DocumentKind plain{RawFileType::Zip};
  const uint64_t limit = start + std::min(kMaxArchiveBytes, source.size() - start);
  uint64_t from = start + kLocalHeaderBytes + first.name.size();
  while (auto end = NextEndSignature(source, from, limit, index)) {
    from = *end + 1;
    auto cd = PointsBack(source, start, *end);
    if (!cd) continue;
    uint8_t commentLength[2];
    if (!source.Read(*end + 20, commentLength)) break;
    const uint64_t length = *end + kEndRecordBytes + loadLe16(commentLength, 0) - start;
    DocumentKind kind = plain;
    if (auto odf = FlavourOfMimetype(source, start, first))
      kind.flavour = *odf;
    else
      kind.flavour = FlavourOfCentralDirectory(source, start, *cd);
    if (start + length > source.size()) return Cut(kind, source.size() - start, "comment runs past the range");
    return Whole(kind, length);
  }
  return Cut(plain, 0, "no end record points back to the archive");
}

bool ZipHeaderPasses(ByteSource& source, uint64_t start) {
  LocalHeader h;
  return DecodeLocalHeader(source, start, &h).empty();
}

}  // namespace sm::raw
