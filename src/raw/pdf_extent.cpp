// pdf_extent.cpp --- where a PDF ends: its last "%%EOF" before the next document, incremental updates included.
//
// A PDF may hold several "%%EOF" lines: a linearized file has one after its first page's section, and every
// incremental update appends objects, a cross-reference section and another "%%EOF". So an end line ends the
// document only when what follows it is not more PDF (an object "12 0 obj" or "xref").
#include <algorithm>
#include <cstring>
#include <vector>

#include "raw/document_extent.h"

namespace sm::raw {
namespace {

constexpr uint64_t kMaxPdfBytes = uint64_t{2} << 30;
constexpr size_t kPiece = size_t{1} << 20;
constexpr uint64_t kSector = kSectorSize;
constexpr uint8_t kEndLine[] = {'%', '%', 'E', 'O', 'F'};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// True when `b` (the bytes after an end line and its line break) begins an incremental update or the rest of
// a linearized file: "<number> <number> obj" or "xref", after optional white space.
bool MorePdfFollows(std::span<const uint8_t> b) {
  size_t i = 0;
  while (i < b.size() && IsSpace(b[i])) ++i;
  if (b.size() - i >= 4 && std::memcmp(b.data() + i, "xref", 4) == 0) return true;
  for (int number = 0; number < 2; ++number) {
    const size_t digits = i;
    while (i < b.size() && IsDigit(b[i])) ++i;
    if (i == digits || i >= b.size() || !IsSpace(b[i])) return false;
    while (i < b.size() && IsSpace(b[i])) ++i;
  }
  return b.size() - i >= 3 && std::memcmp(b.data() + i, "obj", 3) == 0;
}

// The first sector start in [from, to) holding the sound header of another document. JPEG images are left
// out: PDFs store them as they are, so a photo inside a PDF may begin a sector.
std::optional<uint64_t> NextDocument(ByteSource& source, uint64_t from, uint64_t to) {
  uint8_t head[kSignatureBytes];
  for (uint64_t s = (from + kSector - 1) / kSector * kSector; s + kSignatureBytes <= to; s += kSector) {
    if (!source.Read(s, head)) return std::nullopt;
    auto family = SignatureAt(head);
    if (family && *family != DocumentFamily::Jpeg && HeaderPasses(source, s, *family)) return s;
  }
  return std::nullopt;
}

}  // namespace

DocumentExtent MeasurePdf(ByteSource& source, uint64_t start) {
  const DocumentKind kind{RawFileType::Pdf};
  uint8_t head[8];
  if (!source.Read(start, head) || std::memcmp(head, "%PDF-", 5) != 0) return Refused("no %PDF- header");
  if (!IsDigit(head[5]) || head[6] != '.' || !IsDigit(head[7])) return Refused("no version after %PDF-");
  const uint64_t limit = start + std::min(kMaxPdfBytes, source.size() - start);
  std::optional<uint64_t> lastEnd;
  uint64_t at = start + 8;
  while (at < limit) {
    // One piece at a time: the search for end lines stops at the next document's header.
    const uint64_t pieceEnd = std::min(limit, at + kPiece);
    const uint64_t stop = NextDocument(source, at, pieceEnd).value_or(pieceEnd);
    uint64_t from = at;
    while (auto found = FindForward(source, from, stop, kEndLine)) {
      uint64_t end = *found + sizeof kEndLine;
      uint8_t after[40] = {};
      const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof after, source.size() - end));
      source.Read(end, {after, n});
      size_t eol = 0;
      if (eol < n && after[eol] == '\r') ++eol;
      if (eol < n && after[eol] == '\n') ++eol;
      end += eol;
      lastEnd = end;
      if (!MorePdfFollows({after + eol, n - eol})) return Whole(kind, end - start);
      from = *found + 1;
    }
    if (stop < pieceEnd) break;
    // The next piece starts early enough to see an end line that straddles this one's end.
    at = pieceEnd >= limit ? limit : pieceEnd - (sizeof kEndLine - 1);
  }
  if (lastEnd) return Whole(kind, *lastEnd - start);
  return Cut(kind, 0, "no %%EOF before the next document");
}

}  // namespace sm::raw
