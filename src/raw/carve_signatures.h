// carve_signatures.h --- the output types of raw recovery and the signatures that may open a document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/disk_device.h"

namespace sm::raw {

inline constexpr uint32_t kSectorBytes = kSectorSize;
// A scan window: 800 sectors, searched as one piece.
inline constexpr uint32_t kWindowSectors = 800;
inline constexpr size_t kWindowBytes = size_t{kWindowSectors} * kSectorBytes;  // 409,600

// The output types, in the order of the file-type list. The first four are the program's original rows; the
// image and PDF rows follow them so that the original rows keep their places.
enum class RawFileType : uint8_t { Doc = 0, Xls = 1, Ppt = 2, Zip = 3, Jpg = 4, Png = 5, Pdf = 6 };
inline constexpr size_t kRawFileTypeCount = 7;

struct RawFileTypeInfo {
  std::string_view rowText;    // the file-type list row
  std::string_view extension;  // ".DOC"
  std::string_view stem;       // "DOC"
  std::string_view totalLine;  // "Total Word File(s) Recovered :  " (the count follows)
};

const RawFileTypeInfo& FileTypeInfo(RawFileType type);

// What a ZIP archive holds, read from its central directory. Every flavour counts in the ZIP row; the flavour
// only chooses the file's name.
enum class ZipFlavour : uint8_t { Plain, Docx, Xlsx, Pptx, Odt, Ods, Odp };

// The type a carved document counts as, and the name it is written under.
struct DocumentKind {
  RawFileType type = RawFileType::Doc;
  ZipFlavour flavour = ZipFlavour::Plain;
  bool operator==(const DocumentKind&) const = default;
};

// "DOC"/".DOC" from the type's row; a ZIP of another flavour is named after it ("DOCX"/".DOCX").
std::string_view KindStem(DocumentKind kind);
std::string_view KindExtension(DocumentKind kind);

// The formats whose headers open a document, each measured by a parser of its own.
enum class DocumentFamily : uint8_t { Ole2, Zip, Jpeg, Png, Pdf };

// The longest prefix SignatureAt looks at.
inline constexpr size_t kSignatureBytes = 8;

// The family whose signature begins `data` (a sector's first bytes): the OLE2 compound-file signature, a ZIP
// local-file header "PK\3\4", a JPEG start-of-image followed by a marker, the PNG signature, "%PDF-". Only the
// signature is compared; each family's parser checks the rest of the header.
std::optional<DocumentFamily> SignatureAt(std::span<const uint8_t> data);

// The first bytes of the signatures SignatureAt knows. Nearly every sector of a disk fails this one test, so a
// search looks at it first and at the whole signature only where it passes.
inline constexpr std::array<bool, 256> kSignatureFirstBytes = [] {
  std::array<bool, 256> first{};
  for (uint8_t b : {0xD0, 0x50, 0xFF, 0x89, 0x25}) first[b] = true;  // OLE2, "PK", JPEG, PNG, '%'
  return first;
}();

}  // namespace sm::raw
