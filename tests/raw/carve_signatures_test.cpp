// carve_signatures_test.cpp --- the signature rows byte for byte and the output-type table.
#include "raw/carve_signatures.h"

#include <gtest/gtest.h>

#include "raw_test_support.h"

namespace sm::raw {
namespace {

using testing::Bytes;
using testing::Utf16;

std::vector<uint8_t> Of(const CarvePattern& p) { return {p.view().begin(), p.view().end()}; }

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CarveSignatures, RowsHoldTheirPatternsByteForByte) {
  const std::vector<uint8_t> ole2 = testing::kOle2;
  const std::vector<uint8_t> workshet = Concat(Bytes("Microsoft Excel Workshet"), {0x00, 0x06});
  std::vector<uint8_t> workbook = Utf16("Workbook");
  workbook.pop_back();
  std::vector<uint8_t> powerPoint = Utf16("PowerPoint Document");
  powerPoint.pop_back();
  struct Row {
    std::vector<uint8_t> header, marker;
  };
  const Row expected[] = {
      {ole2, Bytes("Word.Document")},
      {ole2, workbook},
      {ole2, workshet},
      {ole2, powerPoint},
      {Bytes("Microsoft Excel 5.0"), workshet},
      {{0x50, 0x4B, 0x03, 0x04, 0x0A}, {0x50, 0x4B, 0x05, 0x06, 0x00}},
  };
  const auto& rows = CarveSignatures();
  for (size_t r = 0; r < kSignatureCount; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Of(rows[r].header), expected[r].header);
    EXPECT_EQ(Of(rows[r].marker), expected[r].marker);
    // Stored patterns are zero past their length.
    for (size_t i = rows[r].marker.length; i < rows[r].marker.bytes.size(); ++i) ASSERT_EQ(rows[r].marker.bytes[i], 0);
  }
  EXPECT_EQ(rows[1].marker.length, 15u);
  EXPECT_EQ(rows[2].marker.length, 26u);
  EXPECT_EQ(rows[3].marker.length, 37u);
  EXPECT_EQ(Of(ExcelNamePattern()), Bytes("Microsoft Excel"));
  EXPECT_EQ(Of(PowerPointStreamPattern()), powerPoint);
}

TEST(CarveSignatures, TypeTableAndRowCodes) {
  EXPECT_EQ(FileTypeInfo(RawFileType::Doc).rowText, "Microsoft Word File(s) (.DOC)");
  EXPECT_EQ(FileTypeInfo(RawFileType::Xls).totalLine, "Total Excel File(s) Recovered :  ");
  EXPECT_EQ(FileTypeInfo(RawFileType::Ppt).extension, ".PPT");
  EXPECT_EQ(FileTypeInfo(RawFileType::Zip).rowText, "Compressed File(s) (.Zip)");
  EXPECT_EQ(FileTypeInfo(RawFileType::Zip).stem, "ZIP");
  // Rows 0-3 keep their own codes; the Excel 5.0 marker row writes XLS and the ZIP end record writes ZIP.
  const uint8_t markerCodes[] = {0, 1, 2, 3, 1, 3};
  const uint8_t headerCodes[] = {0, 0, 0, 0, 1, 3};
  for (size_t r = 0; r < kSignatureCount; ++r) {
    EXPECT_EQ(TypeCodeOfMarkerRow(r), markerCodes[r]) << r;
    EXPECT_EQ(TypeCodeOfHeaderRow(r), headerCodes[r]) << r;
  }
}

}  // namespace
}  // namespace sm::raw
