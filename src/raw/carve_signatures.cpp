// carve_signatures.cpp --- the signature table and the output-type table.
#include "raw/carve_signatures.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace sm::raw {
namespace {

CarvePattern Bytes(std::initializer_list<uint8_t> bytes) {
  CarvePattern p;
  p.length = static_cast<uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p.bytes.begin());
  return p;
}

CarvePattern Text(std::string_view text, std::initializer_list<uint8_t> tail = {}) {
  CarvePattern p;
  p.length = static_cast<uint32_t>(text.size() + tail.size());
  std::copy(text.begin(), text.end(), p.bytes.begin());
  std::copy(tail.begin(), tail.end(), p.bytes.begin() + static_cast<std::ptrdiff_t>(text.size()));
  return p;
}

// UTF-16LE without the zero byte that would follow the last character: the name is matched wherever it stands,
// whatever comes after it.
CarvePattern Utf16(std::string_view text) {
  CarvePattern p;
  p.length = static_cast<uint32_t>(text.size() * 2 - 1);
  for (size_t i = 0; i < text.size(); ++i) p.bytes[i * 2] = static_cast<uint8_t>(text[i]);
  return p;
}

const CarvePattern kOle2Header = Bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
// "Workshet" is spelled with one e, exactly as the pattern has always been stored.
const CarvePattern kExcelWorksheetMarker = Text("Microsoft Excel Workshet", {0x00, 0x06});

const std::array<CarveSignature, kSignatureCount> kSignatures = {{
    {kOle2Header, Text("Word.Document")},
    {kOle2Header, Utf16("Workbook")},
    {kOle2Header, kExcelWorksheetMarker},
    {kOle2Header, Utf16("PowerPoint Document")},
    {Text("Microsoft Excel 5.0"), kExcelWorksheetMarker},
    {Bytes({0x50, 0x4B, 0x03, 0x04, 0x0A}), Bytes({0x50, 0x4B, 0x05, 0x06, 0x00})},
}};

const CarvePattern kExcelName = Text("Microsoft Excel");
const CarvePattern kPowerPointStream = Utf16("PowerPoint Document");

const std::array<RawFileTypeInfo, kRawFileTypeCount> kTypes = {{
    {"Microsoft Word File(s) (.DOC)", ".DOC", "DOC", "Total Word File(s) Recovered :  "},
    {"Microsoft Excel File(s) (.XLS)", ".XLS", "XLS", "Total Excel File(s) Recovered :  "},
    {"Microsoft PowerPoint File(s) (.PPT)", ".PPT", "PPT", "Total PowerPoint File(s) Recovered :  "},
    {"Compressed File(s) (.Zip)", ".ZIP", "ZIP", "Total Zip File(s) Recovered :  "},
}};

}  // namespace

bool CarvePattern::MatchesAt(std::span<const uint8_t> data, size_t offset) const {
  if (offset > data.size() || data.size() - offset < length) return false;
  return std::memcmp(data.data() + offset, bytes.data(), length) == 0;
}

const std::array<CarveSignature, kSignatureCount>& CarveSignatures() { return kSignatures; }
const CarvePattern& ExcelNamePattern() { return kExcelName; }
const CarvePattern& PowerPointStreamPattern() { return kPowerPointStream; }

const RawFileTypeInfo& FileTypeInfo(RawFileType type) { return kTypes[static_cast<size_t>(type)]; }

uint8_t TypeCodeOfMarkerRow(size_t row) {
  static constexpr uint8_t kCodes[kSignatureCount] = {0, 1, 2, 3, 1, 3};
  return row < kSignatureCount ? kCodes[row] : 0xFF;
}

uint8_t TypeCodeOfHeaderRow(size_t row) {
  static constexpr uint8_t kCodes[kSignatureCount] = {0, 0, 0, 0, 1, 3};
  return row < kSignatureCount ? kCodes[row] : 0xFF;
}

}  // namespace sm::raw
