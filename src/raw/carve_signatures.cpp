// carve_signatures.cpp --- the output-type table and the header signatures.
#include "raw/carve_signatures.h"

#include <cstring>

namespace sm::raw {
namespace {

// FileTypeInfo indexes these rows by the RawFileType value, so they must stay in the enum's order,
// kRawFileTypeCount of them: RawFileType::Png (5) picks the sixth row, stem "PNG".
const std::array<RawFileTypeInfo, kRawFileTypeCount> kTypes = {{
    {"Microsoft Word File(s) (.DOC)", ".DOC", "DOC", "Total Word File(s) Recovered :  "},
    {"Microsoft Excel File(s) (.XLS)", ".XLS", "XLS", "Total Excel File(s) Recovered :  "},
    {"Microsoft PowerPoint File(s) (.PPT)", ".PPT", "PPT", "Total PowerPoint File(s) Recovered :  "},
    {"Compressed File(s) (.Zip)", ".ZIP", "ZIP", "Total Zip File(s) Recovered :  "},
    {"JPEG Image File(s) (.JPG)", ".JPG", "JPG", "Total JPEG File(s) Recovered :  "},
    {"PNG Image File(s) (.PNG)", ".PNG", "PNG", "Total PNG File(s) Recovered :  "},
    {"PDF Document File(s) (.PDF)", ".PDF", "PDF", "Total PDF File(s) Recovered :  "},
}};

struct FlavourName {
  std::string_view stem, extension;
};
// Indexed by ZipFlavour; Plain takes the ZIP row's own names.
constexpr FlavourName kFlavours[] = {
    {"ZIP", ".ZIP"}, {"DOCX", ".DOCX"}, {"XLSX", ".XLSX"}, {"PPTX", ".PPTX"},
    {"ODT", ".ODT"}, {"ODS", ".ODS"},   {"ODP", ".ODP"},
};

// Starts compares each array's full length; none is longer than kSignatureBytes (8), so a sector
// prefix of that size covers them all.
constexpr uint8_t kOle2Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint8_t kZipSignature[] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kPdfSignature[] = {'%', 'P', 'D', 'F', '-'};

// False for data shorter than the signature, so memcmp never reads past the span.
template <size_t N>
bool Starts(std::span<const uint8_t> data, const uint8_t (&signature)[N]) {
  return data.size() >= N && std::memcmp(data.data(), signature, N) == 0;
}

}  // namespace

const RawFileTypeInfo& FileTypeInfo(RawFileType type) { return kTypes[static_cast<size_t>(type)]; }

// Only a ZIP takes its name from kFlavours: {Zip, Docx} gives "DOCX", {Zip, Plain} gives "ZIP"
// like the ZIP row, while {Doc, Docx} still gives "DOC", since the flavour is ignored for every
// other type.
std::string_view KindStem(DocumentKind kind) {
  if (kind.type == RawFileType::Zip) return kFlavours[static_cast<size_t>(kind.flavour)].stem;
  return FileTypeInfo(kind.type).stem;
}

std::string_view KindExtension(DocumentKind kind) {
  if (kind.type == RawFileType::Zip) return kFlavours[static_cast<size_t>(kind.flavour)].extension;
  return FileTypeInfo(kind.type).extension;
}

// The four-byte minimum keeps the JPEG case's reads of data[1..3] in range. The longer signatures
// rely on Starts, so a 4- to 7-byte span can still match ZIP but never OLE2 or PNG. The case
// labels are the same first bytes as kSignatureFirstBytes ('%' is 0x25).
std::optional<DocumentFamily> SignatureAt(std::span<const uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  switch (data[0]) {
    case 0xD0:
      if (Starts(data, kOle2Signature)) return DocumentFamily::Ole2;
      break;
    case 0x50:
      if (Starts(data, kZipSignature)) return DocumentFamily::Zip;
      break;
    // FF D8 FF E0 passes; FF D8 FF FF and FF D8 FF 00 do not.
    case 0xFF:
      // Start of image, then the first segment's marker.
      if (data[1] == 0xD8 && data[2] == 0xFF && data[3] >= 0xC0 && data[3] != 0xFF) return DocumentFamily::Jpeg;
      break;
    case 0x89:
      if (Starts(data, kPngSignature)) return DocumentFamily::Png;
      break;
    case '%':
      if (Starts(data, kPdfSignature)) return DocumentFamily::Pdf;
      break;
    default:
      break;
  }
  // Reached for an unknown first byte and for a known one whose full signature did not match.
  return std::nullopt;
}

}  // namespace sm::raw
