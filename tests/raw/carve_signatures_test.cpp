// carve_signatures_test.cpp --- which sector starts may open a document, and the names documents get.
#include "raw/carve_signatures.h"

#include <gtest/gtest.h>

#include "raw/carved_file.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

// Each span is what a sector would start with. A family is expected only when every byte of its
// signature matches. So the OLE2 header with its last byte E0, the ZIP end record (05 06 where a
// local header has 03 04), a start of image not followed by a real marker or followed by a fill
// byte, and a PNG whose CR LF became LF all give nullopt, as does a span too short to hold any
// signature.
TEST(SignatureAt, OpensOnlyOnAWholeSignature) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<DocumentFamily> family;
  };
  const Case cases[] = {
      {"OLE2", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, DocumentFamily::Ole2},
      {"OLE2, last byte wrong", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE0}, std::nullopt},
      {"ZIP local header", {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00}, DocumentFamily::Zip},
      {"ZIP end record", {0x50, 0x4B, 0x05, 0x06, 0x00, 0x00}, std::nullopt},
      {"JPEG, APP1 first", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10}, DocumentFamily::Jpeg},
      {"JPEG start of image without a marker", {0xFF, 0xD8, 0x00, 0xE1}, std::nullopt},
      {"JPEG start of image then fill", {0xFF, 0xD8, 0xFF, 0xFF}, std::nullopt},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, DocumentFamily::Png},
      {"PNG with a line end changed by a text transfer", {0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A, 0}, std::nullopt},
      {"PDF", {'%', 'P', 'D', 'F', '-', '1', '.', '7'}, DocumentFamily::Pdf},
      {"PostScript", {'%', '!', 'P', 'S'}, std::nullopt},
      {"too short", {0xD0, 0xCF}, std::nullopt},
  };
  // The case name is printed on failure, since the loop alone does not say which entry broke.
  for (const Case& c : cases) EXPECT_EQ(SignatureAt(c.bytes), c.family) << c.name;
}

// The search looks at a sector's whole signature only when its first byte is in the table: a signature whose
// first byte is missing there would never be found.
TEST(SignatureAt, EverySignatureBeginsWithAByteOfTheFirstByteTable) {
  // The ZIP and JPEG signatures are padded with zeros to eight bytes, like the other three.
  const std::vector<std::vector<uint8_t>> signatures = {
      {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0, 0},
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0, 0},       {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
      {'%', 'P', 'D', 'F', '-', '1', '.', '4'},
  };
  for (const auto& signature : signatures) {
    // Each signature must be recognised as written, or the loop below could pass without testing
    // anything.
    ASSERT_TRUE(SignatureAt(signature));
    // Tries all 256 values of the first byte. Any value that SignatureAt still accepts must be
    // marked in kSignatureFirstBytes, which is indexed by the byte value.
    for (int first = 0; first < 256; ++first) {
      auto bytes = signature;
      bytes[0] = static_cast<uint8_t>(first);
      if (SignatureAt(bytes)) EXPECT_TRUE(kSignatureFirstBytes[static_cast<size_t>(first)]) << first;
    }
  }
}

// Each expected name is the stem, the sequence number, then the same word again as the extension.
// For ZIP documents the flavour picks the word, so {Zip, Docx} with sequence 4 gives "DOCX4.DOCX",
// while a plain Zip with 3 gives "ZIP3.ZIP".
TEST(CarvedFileName, StemSequenceAndExtensionOfTheKind) {
  struct Case {
    DocumentKind kind;
    uint64_t sequence;
    const char* name;
  };
  const Case cases[] = {
      {{RawFileType::Doc}, 7, "DOC7.DOC"},
      {{RawFileType::Xls}, 1, "XLS1.XLS"},
      {{RawFileType::Ppt}, 12, "PPT12.PPT"},
      {{RawFileType::Zip}, 3, "ZIP3.ZIP"},
      {{RawFileType::Zip, ZipFlavour::Docx}, 4, "DOCX4.DOCX"},
      {{RawFileType::Zip, ZipFlavour::Xlsx}, 5, "XLSX5.XLSX"},
      {{RawFileType::Zip, ZipFlavour::Pptx}, 6, "PPTX6.PPTX"},
      {{RawFileType::Zip, ZipFlavour::Odt}, 8, "ODT8.ODT"},
      {{RawFileType::Zip, ZipFlavour::Ods}, 9, "ODS9.ODS"},
      {{RawFileType::Zip, ZipFlavour::Odp}, 10, "ODP10.ODP"},
      {{RawFileType::Jpg}, 11, "JPG11.JPG"},
      {{RawFileType::Png}, 13, "PNG13.PNG"},
      {{RawFileType::Pdf}, 14, "PDF14.PDF"},
  };
  for (const Case& c : cases) EXPECT_EQ(CarvedFileName(c.kind, c.sequence), c.name);
}

}  // namespace
}  // namespace sm::raw
