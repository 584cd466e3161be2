// document_extent_test.cpp --- exact lengths, types, truncation and refusals of each family's parser, on
// documents held in memory with other bytes after them.
#include "raw/document_extent.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "raw_fixture_disk.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

// a is taken by value, so the caller's vector stays unchanged.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Overwrites with.size() bytes starting at offset at, to spoil one header field. at + with.size()
// must not pass b.size().
std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, const std::vector<uint8_t>& with) {
  std::copy(with.begin(), with.end(), b.begin() + long(at));
  return b;
}

// The first n bytes, standing for a document cut off by the end of the source range. n must not
// exceed b.size().
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& b, size_t n) { return {b.begin(), b.begin() + long(n)}; }

// One parser case. The document is measured at offset 0 with after following it, so the parser
// must find the document's own end rather than the end of the bytes.
struct Case {
  std::string name;
  std::vector<uint8_t> document;
  std::vector<uint8_t> after;  // what follows it in the source
  DocumentFamily family;
  ExtentStatus status;
  // Not checked for NotADocument, which returns before the kind is compared.
  DocumentKind kind = {};
  // Complete: the document's own length is expected. Truncated: this length (0 = unknown).
  uint64_t truncatedLength = 0;
};

// The status is asserted first, and e.reason is printed when it differs. NotADocument stops there.
// Complete expects the document's own size, Truncated expects truncatedLength, and any other
// status (such as Foreign) checks only the kind.
void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::vector<uint8_t> bytes = Concat(c.document, c.after);
  MemoryByteSource source(bytes);
  const DocumentExtent e = MeasureDocument(source, 0, c.family);
  ASSERT_EQ(e.status, c.status) << e.reason;
  if (c.status == ExtentStatus::NotADocument) return;
  EXPECT_EQ(e.kind, c.kind);
  if (c.status == ExtentStatus::Complete) {
    EXPECT_EQ(e.length, c.document.size());
  } else if (c.status == ExtentStatus::Truncated) {
    EXPECT_EQ(e.length, c.truncatedLength) << e.reason;
  }
}

// Plain kinds for the three Office families. The ZIP flavours are built where they are used.
const DocumentKind kDoc{RawFileType::Doc}, kXls{RawFileType::Xls}, kPpt{RawFileType::Ppt};

// The layouts vary where the directory sits, the sector size (a shift of 12 gives 4096 bytes),
// extra FAT sectors reached through the DIFAT, how the DIFAT chain ends, and an embedded storage.
// The stream names pick the type: WordDocument gives Doc, Workbook or Book in any case gives Xls,
// PowerPoint Document gives Ppt, and any other name gives Foreign.
TEST(Ole2Extent, LengthFromTheFatAndTypeFromStreamNames) {
  const auto noise = NoiseBytes(3000, 9);
  const std::vector<uint8_t> zeros(3000, 0);
  Ole2Layout first, last, v4, difat, endOfChain, sheet;
  last.directoryAtEnd = true;
  v4.sectorShift = 12;
  difat.extraFatSectors = 5;
  endOfChain = difat;
  endOfChain.difatEndsWithFreeSect = false;
  // The Word file carries a Workbook stream inside an embedded storage, yet the case expects Doc.
  sheet.embedded = {{"Workbook", NoiseBytes(5000, 3)}};
  auto file = [](std::vector<Ole2Stream> s, const Ole2Layout& l) { return BuildCompoundFile(s, l); };
  // Built once so the same file can also serve as the bytes that follow it, where the next header
  // must not stretch the measured length.
  const auto word = file({{"WordDocument", NoiseBytes(9000, 1)}, {"1Table", NoiseBytes(700, 2)}}, first);
  // The Patched offsets are compound-file header fields: 0x1A major version, 0x1C byte order, 0x1E
  // sector shift, 0x2C FAT sector count. Writing FF FE reads little-endian as 0xFEFF, not 0xFFFE.
  // The 7,208,960-byte Workbook needs about 110 FAT sectors of 128 entries each, more than the
  // header's 109 slots, so the DIFAT is used.
  const Case cases[] = {
      {"Word, directory first, noise after", word, noise, DocumentFamily::Ole2, ExtentStatus::Complete, kDoc},
      {"Word, directory last, zeros after", file({{"WordDocument", NoiseBytes(9000, 1)}}, last), zeros,
       DocumentFamily::Ole2, ExtentStatus::Complete, kDoc},
      {"Word followed at once by another compound file", word, word, DocumentFamily::Ole2, ExtentStatus::Complete,
       kDoc},
      {"Excel 97 Workbook", file({{"Workbook", NoiseBytes(5000, 4)}}, last), noise, DocumentFamily::Ole2,
       ExtentStatus::Complete, kXls},
      {"Excel 5.0 Book, any case", file({{"BOOK", NoiseBytes(5000, 4)}}, first), noise, DocumentFamily::Ole2,
       ExtentStatus::Complete, kXls},
      {"PowerPoint", file({{"Current User", NoiseBytes(100, 5)}, {"PowerPoint Document", NoiseBytes(9000, 6)}}, last),
       noise, DocumentFamily::Ole2, ExtentStatus::Complete, kPpt},
      {"PowerPoint with 4096-byte sectors", file({{"PowerPoint Document", NoiseBytes(30000, 6)}}, v4), noise,
       DocumentFamily::Ole2, ExtentStatus::Complete, kPpt},
      {"Word holding an embedded sheet", file({{"WordDocument", NoiseBytes(9000, 7)}}, sheet), noise,
       DocumentFamily::Ole2, ExtentStatus::Complete, kDoc},
      {"DIFAT chain ended by FREESECT", file({{"Workbook", NoiseBytes(110 * 128 * 512, 8)}}, difat), noise,
       DocumentFamily::Ole2, ExtentStatus::Complete, kXls},
      {"DIFAT chain ended by ENDOFCHAIN", file({{"Workbook", NoiseBytes(110 * 128 * 512, 8)}}, endOfChain), noise,
       DocumentFamily::Ole2, ExtentStatus::Complete, kXls},
      {"neither Word, Excel nor PowerPoint", file({{"VisioDocument", NoiseBytes(5000, 9)}}, first), noise,
       DocumentFamily::Ole2, ExtentStatus::Foreign},
      {"byte order not FFFE", Patched(word, 0x1C, {0xFF, 0xFE}), noise, DocumentFamily::Ole2,
       ExtentStatus::NotADocument},
      {"sector shift 10", Patched(word, 0x1E, {10, 0}), noise, DocumentFamily::Ole2, ExtentStatus::NotADocument},
      {"no FAT sector", Patched(word, 0x2C, {0, 0, 0, 0}), noise, DocumentFamily::Ole2, ExtentStatus::NotADocument},
      {"version 5", Patched(word, 0x1A, {5, 0}), noise, DocumentFamily::Ole2, ExtentStatus::NotADocument},
      {"more FAT sectors than the header names", Patched(word, 0x2C, {110, 0, 0, 0}), noise, DocumentFamily::Ole2,
       ExtentStatus::NotADocument},
      {"header cut short", Prefix(word, 300), {}, DocumentFamily::Ole2, ExtentStatus::NotADocument},
  };
  // Each case is measured alone through Check.
  for (const Case& c : cases) Check(c);
}

TEST(Ole2Extent, TruncatedFiles) {
  Ole2Layout last;
  last.directoryAtEnd = true;
  const auto word = BuildCompoundFile({{"WordDocument", NoiseBytes(20000, 1)}}, last);
  // Both files hold the same 20,000-byte stream; the cases below differ only in where their
  // 10240-byte cut falls.
  const auto dirFirst = BuildCompoundFile({{"WordDocument", NoiseBytes(20000, 1)}}, false);
  // The directory chain loops: its first sector's FAT entry points to itself.
  const uint32_t dirSector = word[0x30] | word[0x31] << 8;
  // A cut after the header and FAT still gives the full file length from the FAT. A first DIFAT
  // entry (offset 0x4C) of 0x1000 puts a FAT sector at byte (4096 + 1) × 512 = 2,097,664, far past
  // the 1024-byte range, so the length is unknown (0). The loop case writes dirSector into its own
  // FAT entry, which starts at byte 512.
  const Case cases[] = {
      // The FAT says how long the file is; the range ends before that.
      {"directory past the range end",
       Prefix(word, 10240),
       {},
       DocumentFamily::Ole2,
       ExtentStatus::Truncated,
       kDoc,
       word.size()},
      {"directory inside, tail past the range end",
       Prefix(dirFirst, 10240),
       {},
       DocumentFamily::Ole2,
       ExtentStatus::Truncated,
       kDoc,
       dirFirst.size()},
      {"FAT sector past the range end",
       Patched(Prefix(word, 1024), 0x4C, {0x00, 0x10, 0, 0}),
       {},
       DocumentFamily::Ole2,
       ExtentStatus::Truncated,
       kDoc,
       0},
      {"directory chain loops",
       Patched(word, 512 + dirSector * 4, {uint8_t(dirSector), uint8_t(dirSector >> 8), 0, 0}),
       {},
       DocumentFamily::Ole2,
       ExtentStatus::Truncated,
       kDoc,
       word.size()},
  };
  for (const Case& c : cases) Check(c);
}

// The fixture archives are made by the zip tool and Python in a work folder, and the test is
// skipped when either tool is missing. Doc looks a fixture up by file name and throws if none
// matches.
class ZipExtentTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  std::vector<FixtureDocument> docs;
  void SetUp() override {
    if (sm::testing::RunCommand("command -v zip && command -v python3") != 0) GTEST_SKIP() << "zip/python3 missing";
    std::filesystem::create_directories(env.File("work"));
    docs = MakeFixtureDocuments(env.File("work"));
  }
  const std::vector<uint8_t>& Doc(const std::string& name) {
    for (const auto& d : docs)
      if (d.name == name) return d.bytes;
    throw std::runtime_error(name);
  }
};

// The Patched offsets are local-header fields: 4 is the version needed, 8 the method, and 26 the
// name length. The nested case expects nested.zip's own length even though the stored archive's
// end record appears both inside it and right after it. An archive cut before its end record has
// an unknown length (0). A comment cut by the range end gives the bytes that are present.
TEST_F(ZipExtentTest, EndRecordThatPointsBackAndFlavourFromTheDirectory) {
  const auto noise = NoiseBytes(5000, 9);
  const DocumentKind zip{RawFileType::Zip};
  auto flavour = [](ZipFlavour f) { return DocumentKind{RawFileType::Zip, f}; };
  const Case cases[] = {
      {"zip -r (version 1.0 folder entry)", Doc("folder.zip"), noise, DocumentFamily::Zip, ExtentStatus::Complete, zip},
      {"zip, deflated (version 2.0)", Doc("deflated.zip"), noise, DocumentFamily::Zip, ExtentStatus::Complete, zip},
      {"zip -z, with a comment", Doc("comment.zip"), noise, DocumentFamily::Zip, ExtentStatus::Complete, zip},
      {"zip from stdin: ZIP64 record and locator", Doc("stdin.zip"), noise, DocumentFamily::Zip, ExtentStatus::Complete,
       zip},
      {"Python zipfile, force_zip64", Doc("py64.zip"), noise, DocumentFamily::Zip, ExtentStatus::Complete, zip},
      {"a stored archive inside, then the same archive again", Doc("nested.zip"), Doc("stored.zip"),
       DocumentFamily::Zip, ExtentStatus::Complete, zip},
      {"docx with [Content_Types].xml last", Doc("report.docx"), noise, DocumentFamily::Zip, ExtentStatus::Complete,
       flavour(ZipFlavour::Docx)},
      {"xlsx", Doc("sheet.xlsx"), noise, DocumentFamily::Zip, ExtentStatus::Complete, flavour(ZipFlavour::Xlsx)},
      {"pptx", Doc("slides.pptx"), noise, DocumentFamily::Zip, ExtentStatus::Complete, flavour(ZipFlavour::Pptx)},
      {"odt", Doc("letter.odt"), noise, DocumentFamily::Zip, ExtentStatus::Complete, flavour(ZipFlavour::Odt)},
      {"ods", Doc("table.ods"), noise, DocumentFamily::Zip, ExtentStatus::Complete, flavour(ZipFlavour::Ods)},
      {"odp", Doc("talk.odp"), noise, DocumentFamily::Zip, ExtentStatus::Complete, flavour(ZipFlavour::Odp)},
      {"version needed 0", Patched(Doc("deflated.zip"), 4, {0, 0}), noise, DocumentFamily::Zip,
       ExtentStatus::NotADocument},
      {"version needed 64", Patched(Doc("deflated.zip"), 4, {64, 0}), noise, DocumentFamily::Zip,
       ExtentStatus::NotADocument},
      {"unknown method", Patched(Doc("deflated.zip"), 8, {7, 0}), noise, DocumentFamily::Zip,
       ExtentStatus::NotADocument},
      {"empty name", Patched(Doc("deflated.zip"), 26, {0, 0}), noise, DocumentFamily::Zip, ExtentStatus::NotADocument},
      {"cut before its end record", Prefix(Doc("bigfolder.zip"), 20000), noise, DocumentFamily::Zip,
       ExtentStatus::Truncated, zip, 0},
      {"comment cut by the range end",
       Prefix(Doc("comment.zip"), Doc("comment.zip").size() - 3),
       {},
       DocumentFamily::Zip,
       ExtentStatus::Truncated,
       zip,
       Doc("comment.zip").size() - 3},
  };
  // Each case is checked in turn.
  for (const Case& c : cases) Check(c);
}

// A cut JPEG expects exactly the 9000 bytes present. Offset 4 is the length field of the segment
// after FF D8, and zero there is refused. PNG offset 29 = 8 (signature) + 4 (length) + 4 (type) +
// 13 (IHDR data) is the IHDR CRC.
TEST(ImageExtent, JpegAndPngLengths) {
  const auto noise = NoiseBytes(3000, 9);
  const auto photo = BuildJpeg(20000, 1);
  const auto png = BuildPng(60, 40, 2, 2000);
  const DocumentKind jpg{RawFileType::Jpg}, pngKind{RawFileType::Png};
  // The photo cut in its image data, then noise: the data runs on until a marker no JPEG holds.
  const Case cases[] = {
      {"JPEG with an EXIF thumbnail", photo, noise, DocumentFamily::Jpeg, ExtentStatus::Complete, jpg},
      {"JPEG without a thumbnail, zeros after", BuildJpeg(5000, 3, false, false), std::vector<uint8_t>(2000, 0),
       DocumentFamily::Jpeg, ExtentStatus::Complete, jpg},
      {"progressive JPEG (two scans)", BuildJpeg(20000, 4, true), noise, DocumentFamily::Jpeg, ExtentStatus::Complete,
       jpg},
      {"JPEG followed at once by another", photo, photo, DocumentFamily::Jpeg, ExtentStatus::Complete, jpg},
      {"JPEG cut by the range end", Prefix(photo, 9000), {}, DocumentFamily::Jpeg, ExtentStatus::Truncated, jpg, 9000},
      {"JPEG with a zero segment length", Patched(photo, 4, {0, 0}), noise, DocumentFamily::Jpeg,
       ExtentStatus::NotADocument},
      {"PNG", png, noise, DocumentFamily::Png, ExtentStatus::Complete, pngKind},
      {"PNG followed at once by another", png, png, DocumentFamily::Png, ExtentStatus::Complete, pngKind},
      {"PNG whose IHDR CRC is wrong", Patched(png, 29, {0, 0, 0, 0}), noise, DocumentFamily::Png,
       ExtentStatus::NotADocument},
      // The signature, IHDR and tEXt chunks are sound: the file is known up to the first IDAT.
      {"PNG cut inside its first IDAT, noise after", Prefix(png, 1000), noise, DocumentFamily::Png,
       ExtentStatus::Truncated, pngKind, 8 + 25 + 21},
  };
  for (const Case& c : cases) Check(c);
  // A cut photo followed by noise is truncated where the noise stops looking like a JPEG, past the cut.
  const auto cut = Concat(Prefix(photo, 9000), NoiseBytes(200000, 77));
  MemoryByteSource source(cut);
  const DocumentExtent e = MeasureJpeg(source, 0);
  EXPECT_EQ(e.status, ExtentStatus::Truncated);
  EXPECT_GE(e.length, 9000u);
  EXPECT_LT(e.length, 200000u);
}

// The expected Complete length ends at the document's own "%%EOF" line. For the incremental and
// linearized shapes that is the last of several, even though more "%%EOF" lines follow in later
// documents.
TEST(PdfExtent, LastEndLineBeforeTheNextDocument) {
  const auto noise = NoiseBytes(3000, 9);
  const auto plain = BuildPdf(PdfShape::Plain, 5000, 1);
  const DocumentKind pdf{RawFileType::Pdf};
  // Pads to the next multiple of 512. For example, if plain is 5800 bytes, 5800 % 512 = 168, so
  // 344 'x' bytes are added and the next PDF starts at 6144. A size already on a sector boundary
  // gets a whole 512 bytes.
  std::vector<uint8_t> nextPdf(512 - plain.size() % 512, 'x');  // the next document begins a sector
  nextPdf = Concat(nextPdf, BuildPdf(PdfShape::Plain, 100, 2));
  // The cut at 4096 falls inside the 5000-byte stream, before any xref or "%%EOF". The next PDF
  // then starts at 4096, which is 8 × 512, a sector start.
  std::vector<uint8_t> cutThenNext = Prefix(plain, 4096);
  cutThenNext = Concat(cutThenNext, BuildPdf(PdfShape::Plain, 100, 3));
  const Case cases[] = {
      {"plain, noise after", plain, noise, DocumentFamily::Pdf, ExtentStatus::Complete, pdf},
      {"plain, zeros after", plain, std::vector<uint8_t>(3000, 0), DocumentFamily::Pdf, ExtentStatus::Complete, pdf},
      {"incremental update", BuildPdf(PdfShape::IncrementalUpdate, 5000, 4), noise, DocumentFamily::Pdf,
       ExtentStatus::Complete, pdf},
      {"linearized", BuildPdf(PdfShape::Linearized, 5000, 5), noise, DocumentFamily::Pdf, ExtentStatus::Complete, pdf},
      {"CR LF line ends", BuildPdf(PdfShape::CrLf, 5000, 6), noise, DocumentFamily::Pdf, ExtentStatus::Complete, pdf},
      {"the next PDF a sector later", plain, nextPdf, DocumentFamily::Pdf, ExtentStatus::Complete, pdf},
      {"no version", Patched(plain, 5, {'x'}), noise, DocumentFamily::Pdf, ExtentStatus::NotADocument},
  };
  for (const Case& c : cases) Check(c);
  // Cut before its end line, with another PDF at the next sector start: its "%%EOF" is not this one's.
  MemoryByteSource source(cutThenNext);
  // The only "%%EOF" here belongs to the following PDF, so the cut one must come out Truncated
  // rather than take that end line.
  EXPECT_EQ(MeasurePdf(source, 0).status, ExtentStatus::Truncated);
}

}  // namespace
}  // namespace sm::raw
