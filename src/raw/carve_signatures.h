// carve_signatures.h --- the byte patterns that open and close carved documents, and the four output types.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sm::raw {

inline constexpr uint32_t kSectorBytes = 512;
// A scan window: 800 sectors, searched as one piece.
inline constexpr uint32_t kWindowSectors = 800;
inline constexpr size_t kWindowBytes = size_t{kWindowSectors} * kSectorBytes;  // 409,600

// One stored pattern: up to 100 bytes, the unused tail zero.
struct CarvePattern {
  uint32_t length = 0;
  std::array<uint8_t, 100> bytes{};

  std::span<const uint8_t> view() const { return {bytes.data(), length}; }
  // True when the pattern stands at `offset` of `data` (false when it would run past the end).
  bool MatchesAt(std::span<const uint8_t> data, size_t offset) const;
};

// A header pattern opens a document when it begins a sector; a marker pattern anywhere closes it.
struct CarveSignature {
  CarvePattern header;
  CarvePattern marker;
};

inline constexpr size_t kSignatureCount = 6;

// The six rows, in the order they are searched (row numbers matter: they decide the type and the priority of
// markers). Rows 0-3 share the OLE2 compound-file signature as header.
const std::array<CarveSignature, kSignatureCount>& CarveSignatures();

// Patterns looked for at fixed offsets when re-typing an OLE2 document.
const CarvePattern& ExcelNamePattern();         // "Microsoft Excel" (15)
const CarvePattern& PowerPointStreamPattern();  // "PowerPoint Document" in UTF-16LE, last zero byte left off (37)

// The output types, in the order of the file-type list; the codes are stored nowhere but fix the list order.
enum class RawFileType : uint8_t { Doc = 0, Xls = 1, Ppt = 2, Zip = 3 };
inline constexpr size_t kRawFileTypeCount = 4;

struct RawFileTypeInfo {
  std::string_view rowText;    // the file-type list row
  std::string_view extension;  // ".DOC"
  std::string_view stem;       // "DOC"
  std::string_view totalLine;  // "Total Word File(s) Recovered :  " (the count follows)
};

const RawFileTypeInfo& FileTypeInfo(RawFileType type);

// The type code a marker row closes a document with. Rows 0-3 give their own code (so "Microsoft Excel
// Workshet" after an OLE2 header gives PPT and "PowerPoint Document" gives ZIP unless re-typed later); row 4
// (the same marker after a "Microsoft Excel 5.0" header) gives XLS and row 5 (a ZIP end-of-central-directory
// record) gives ZIP, so that both end up in a file.
uint8_t TypeCodeOfMarkerRow(size_t row);

// The type of a document that is closed by the next document's header rather than by a marker: the type its
// own header row stands for (an OLE2 header says no more than DOC until it is re-typed).
uint8_t TypeCodeOfHeaderRow(size_t row);

}  // namespace sm::raw
