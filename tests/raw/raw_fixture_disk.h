// raw_fixture_disk.h --- a disk image holding documents of every family at sector starts between random bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "document_builders.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "ole2_builder.h"

namespace sm::raw::testing {

struct FixtureDocument {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expectedType;  // the extension it must be written with ("DOC", "DOCX", "JPG"), "" for a decoy
  uint64_t sector = 0;       // where it was placed
  bool isZip = false;
};

// Repeatable bytes that never hold a pattern by accident in the sizes used here.
inline std::vector<uint8_t> NoiseBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

inline std::string TextLines(size_t lines, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"sector", "inode", "block", "carve", "window", "header", "marker", "archive"};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += std::to_string(i) + ":";
    for (int w = 0; w < 8; ++w) text += std::string(" ") + words[rng() % 8];
    text += "\n";
  }
  return text;
}

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Documents written by the office suite itself (LibreOffice, headless): Word, Excel and PowerPoint 97 files and
// their Office Open XML and OpenDocument forms, converted from one text, one table and one presentation. Each
// start of the suite takes seconds, so the converted files are kept in a folder of the temporary directory that
// every test process shares (made under another name and renamed into place, so a half-made folder is never
// used). Empty when the suite is not installed.
inline std::vector<FixtureDocument> OfficeSuiteDocuments() {
  using sm::testing::RunCommand;
  if (RunCommand("command -v soffice") != 0) return {};
  const std::filesystem::path cache =
      std::filesystem::temp_directory_path() / ("salvagemeister-office-fixtures-1-" + std::to_string(::getuid()));
  const struct {
    const char* source;
    const char* format;
    const char* type;
  } conversions[] = {
      {"letter.txt", "doc", "DOC"}, {"letter.txt", "docx", "DOCX"}, {"letter.txt", "odt", "ODT"},
      {"table.csv", "xls", "XLS"},  {"table.csv", "xlsx", "XLSX"},  {"table.csv", "ods", "ODS"},
      {"talk.fodp", "ppt", "PPT"},  {"talk.fodp", "pptx", "PPTX"},  {"talk.fodp", "odp", "ODP"},
  };
  if (!std::filesystem::is_directory(cache)) {
    const std::string folder = cache.string() + ".making-" + std::to_string(::getpid());
    std::string letter, table;
    for (int i = 0; i < 400; ++i) letter += std::to_string(i) + ": a line of the letter about sectors and inodes\n";
    for (int i = 0; i < 3000; ++i)
      table += std::to_string(i) + "," + std::to_string(i * i) + ",row " + std::to_string(i) + "\n";
    sm::testing::WriteTreeFile(folder, "letter.txt", letter);
    sm::testing::WriteTreeFile(folder, "table.csv", table);
    // A presentation of two slides in the flat OpenDocument form, which the suite opens in its presentation part.
    sm::testing::WriteTreeFile(
        folder, "talk.fodp",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:body><office:presentation>"
        "<draw:page draw:name=\"one\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\">"
        "<draw:text-box><text:p>Slide one</text:p></draw:text-box></draw:frame></draw:page>"
        "<draw:page draw:name=\"two\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\">"
        "<draw:text-box><text:p>Slide two</text:p></draw:text-box></draw:frame></draw:page>"
        "</office:presentation></office:body></office:document>\n");
    for (const auto& c : conversions) {
      std::string output;
      const std::string command = "cd '" + folder + "' && soffice -env:UserInstallation=file://" + folder +
                                  "/profile --headless --convert-to " + c.format + " --outdir converted " + c.source;
      if (RunCommand(command, &output) != 0) throw std::runtime_error(command + " failed: " + output);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder + "/profile", ignored);
    std::filesystem::rename(folder, cache, ignored);  // another process may have been first: its folder is as good
    std::filesystem::remove_all(folder, ignored);
  }
  std::vector<FixtureDocument> made;
  for (const auto& c : conversions) {
    const std::string stem = std::string(c.source).substr(0, std::string(c.source).find('.'));
    const std::string name = "office-" + stem + "." + c.format;
    std::vector<uint8_t> bytes = ReadWhole(cache.string() + "/converted/" + stem + "." + c.format);
    if (bytes.empty()) throw std::runtime_error("the office suite wrote no " + name + " in " + cache.string());
    const bool isZip =
        std::string(c.format) != "doc" && std::string(c.format) != "xls" && std::string(c.format) != "ppt";
    made.push_back({name, std::move(bytes), c.type, 0, isZip});
  }
  return made;
}

// Makes the fixture's documents in `work` (zip and python3 run there): archives from `zip` (stored, deflated,
// with a comment, from stdin with ZIP64 records, one stored inside another, one large enough that some member
// header falls on a sector start), from Python's zipfile (ZIP64, Office Open XML and OpenDocument layouts),
// compound files (Word, Excel 97 and 5.0, PowerPoint; directory first or last; 4096-byte sectors; a DIFAT chain;
// an embedded sheet; a stream holding sector-aligned OLE2 and ZIP headers), JPEGs with EXIF thumbnails, PNGs and
// PDFs (plain, with an incremental update, linearized), and decoys that must give nothing.
inline std::vector<FixtureDocument> MakeFixtureDocuments(const std::string& work) {
  using sm::testing::RunCommand;
  using sm::testing::WriteTreeFile;
  std::vector<FixtureDocument> docs;
  auto run = [&](const std::string& command) {
    std::string output;
    if (RunCommand("cd '" + work + "' && TZ=UTC " + command, &output) != 0)
      throw std::runtime_error(command + " failed: " + output);
  };
  auto zip = [&](const std::string& name, const std::string& command, const std::string& type) {
    run(command);
    docs.push_back({name, ReadWhole(work + "/" + name), type, 0, true});
  };
  WriteTreeFile(work, "letters/a.txt", TextLines(40, 1));
  WriteTreeFile(work, "letters/b.txt", TextLines(300, 2));
  WriteTreeFile(work, "letters/sub/c.txt", TextLines(10, 3));
  zip("folder.zip", "zip -q -X -r folder.zip letters", "ZIP");
  WriteTreeFile(work, "big/data.txt", TextLines(9000, 4));
  for (int i = 0; i < 40; ++i)
    WriteTreeFile(work, "big/noise" + std::to_string(i) + ".bin",
                  std::string(reinterpret_cast<const char*>(NoiseBytes(7000 + 97 * i, 50 + i).data()), 7000 + 97 * i));
  zip("bigfolder.zip", "zip -q -X -r bigfolder.zip big", "ZIP");
  WriteTreeFile(work, "s1.txt", TextLines(200, 6));
  WriteTreeFile(work, "s2.txt", TextLines(50, 7));
  zip("stored.zip", "zip -q -X -0 stored.zip s1.txt s2.txt", "ZIP");
  WriteTreeFile(work, "tiny.txt", "a short note\n");
  zip("tiny.zip", "zip -q -X -0 tiny.zip tiny.txt", "ZIP");
  zip("deflated.zip", "zip -q -X deflated.zip s1.txt", "ZIP");
  zip("comment.zip", "echo 'a comment' | zip -q -X -z comment.zip s1.txt s2.txt", "ZIP");
  zip("stdin.zip", "cat s1.txt s2.txt | zip -q stdin.zip -", "ZIP");
  zip("nested.zip", "zip -q -X -0 nested.zip stored.zip tiny.txt", "ZIP");
  // 30 + 7 + 475 bytes: the second member's local header begins the archive's second sector.
  WriteTreeFile(work, "pad.bin", std::string(reinterpret_cast<const char*>(NoiseBytes(475, 8).data()), 475));
  zip("aligned.zip", "zip -q -X -0 aligned.zip pad.bin s1.txt", "ZIP");
  auto python = [&](const std::string& name, const std::string& script, const std::string& type) {
    WriteTreeFile(work, "make.py", "import zipfile\n" + script);
    zip(name, "python3 make.py", type);
  };
  python("py64.zip",
         "with zipfile.ZipFile('py64.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "  with z.open('s1.txt', 'w', force_zip64=True) as f: f.write(open('s1.txt', 'rb').read())\n",
         "ZIP");
  // Office Open XML as LibreOffice lays it out: "_rels/.rels" first, "[Content_Types].xml" last.
  auto ooxml = [&](const std::string& name, const std::string& part, const std::string& type) {
    python(name,
           "with zipfile.ZipFile('" + name +
               "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "  z.writestr('_rels/.rels', '<Relationships/>')\n"
               "  z.writestr('docProps/app.xml', open('s1.txt').read())\n"
               "  z.writestr('" +
               part +
               "', open('s2.txt').read() * 3)\n"
               "  z.writestr('[Content_Types].xml', '<Types/>')\n",
           type);
  };
  ooxml("report.docx", "word/document.xml", "DOCX");
  ooxml("sheet.xlsx", "xl/workbook.xml", "XLSX");
  ooxml("slides.pptx", "ppt/presentation.xml", "PPTX");
  auto odf = [&](const std::string& name, const std::string& media, const std::string& type) {
    python(name,
           "with zipfile.ZipFile('" + name +
               "', 'w') as z:\n"
               "  z.writestr('mimetype', 'application/vnd.oasis.opendocument." +
               media +
               "')\n"
               "  z.writestr('content.xml', open('s1.txt').read(), compress_type=zipfile.ZIP_DEFLATED)\n"
               "  z.writestr('META-INF/manifest.xml', '<manifest/>', compress_type=zipfile.ZIP_DEFLATED)\n",
           type);
  };
  odf("letter.odt", "text", "ODT");
  odf("table.ods", "spreadsheet", "ODS");
  odf("talk.odp", "presentation", "ODP");
  const std::vector<FixtureDocument> office = OfficeSuiteDocuments();
  docs.insert(docs.end(), office.begin(), office.end());

  auto ole = [&](const std::string& name, std::vector<Ole2Stream> streams, Ole2Layout layout, const std::string& type) {
    docs.push_back({name, BuildCompoundFile(streams, layout), type, 0, false});
  };
  auto filler = [](size_t n, uint32_t seed) { return NoiseBytes(n, seed); };
  Ole2Layout first, last;
  last.directoryAtEnd = true;
  ole("word-small.doc", {{"WordDocument", filler(4096, 11)}, {"1Table", filler(4096, 12)}}, first, "DOC");
  ole("word-large.doc", {{"WordDocument", filler(40000, 13)}, {"1Table", filler(5000, 14)}}, last, "DOC");
  Ole2Layout withSheet;
  withSheet.embedded = {{"Workbook", filler(9000, 15)}};
  ole("word-with-sheet.doc", {{"WordDocument", filler(20000, 16)}}, withSheet, "DOC");
  // A stream whose sectors begin with an OLE2 and a ZIP header: streams start at sector boundaries, so embedded
  // files do; they must not cut the document.
  std::vector<uint8_t> inner = filler(6 * 512, 17);
  const std::vector<uint8_t> fakeOle = BuildCompoundFile({{"WordDocument", filler(1024, 18)}}, false);
  std::copy(fakeOle.begin(), fakeOle.begin() + 512, inner.begin() + 1024);
  const std::vector<uint8_t> zipHeader = {0x50, 0x4B, 0x03, 0x04, 0x14, 0, 0, 0, 8, 0};
  std::copy(zipHeader.begin(), zipHeader.end(), inner.begin() + 2560);
  ole("word-with-headers.doc", {{"WordDocument", inner}}, first, "DOC");
  ole("book-dir-first.xls", {{"Workbook", filler(30000, 21)}}, first, "XLS");
  ole("book-dir-last.xls", {{"Workbook", filler(30000, 22)}}, last, "XLS");
  ole("excel95.xls", {{"Book", filler(12000, 23)}}, first, "XLS");
  Ole2Layout difat;
  difat.extraFatSectors = 3;  // more FAT sectors than the header's 109, so the DIFAT chain names some
  ole("difat.xls", {{"Workbook", filler(109 * 128 * 512, 24)}}, difat, "XLS");
  ole("show-dir-first.ppt", {{"PowerPoint Document", filler(30000, 31)}, {"Current User", filler(600, 32)}}, first,
      "PPT");
  ole("show-dir-last.ppt", {{"PowerPoint Document", filler(30000, 33)}, {"Current User", filler(600, 34)}}, last,
      "PPT");
  Ole2Layout v4;
  v4.sectorShift = 12;
  ole("show-4k.ppt", {{"PowerPoint Document", filler(50000, 35)}, {"Pictures", filler(9000, 36)}}, v4, "PPT");

  auto image = [&](const std::string& name, std::vector<uint8_t> bytes, const std::string& type) {
    docs.push_back({name, std::move(bytes), type, 0, false});
  };
  image("photo.jpg", PhotoWithThumbnail(work, 320, 240, 41), "JPG");
  image("progressive.jpg", PhotoWithThumbnail(work, 200, 150, 42, true), "JPG");
  image("built.jpg", BuildJpeg(30000, 43, true), "JPG");
  image("picture.png", BuildPng(120, 90, 43), "PNG");
  image("plain.pdf", BuildPdf(PdfShape::Plain, 20000, 51), "PDF");
  image("updated.pdf", BuildPdf(PdfShape::IncrementalUpdate, 9000, 52), "PDF");
  image("linearized.pdf", BuildPdf(PdfShape::Linearized, 5000, 53), "PDF");
  image("crlf.pdf", BuildPdf(PdfShape::CrLf, 3000, 54), "PDF");

  // Decoys: sound signatures whose headers fail their checks.
  auto decoy = [&](const std::string& name, std::vector<uint8_t> bytes) {
    docs.push_back({name, std::move(bytes), "", 0, false});
  };
  auto patched = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> with) {
    std::copy(with.begin(), with.end(), b.begin() + long(at));
    return b;
  };
  const std::vector<uint8_t> doc = BuildCompoundFile({{"WordDocument", filler(4096, 61)}}, false);
  decoy("byte-order.doc", patched(doc, 0x1C, {0xFF, 0xFE}));
  decoy("sector-shift-10.doc", patched(doc, 0x1E, {10, 0}));
  decoy("no-fat.doc", patched(doc, 0x2C, {0, 0, 0, 0}));
  decoy("zip-version-0.zip", patched(docs[0].bytes, 4, {0, 0}));
  std::vector<uint8_t> png = BuildPng(16, 16, 62);
  decoy("ihdr-crc.png", patched(png, 29, {0, 0, 0, 0}));
  decoy("pdf-no-version.pdf", patched(BuildPdf(PdfShape::Plain, 100, 63), 5, {'x'}));
  return docs;
}

// A signature that is not at a sector start: placed `offset` bytes into a sector of noise.
inline std::vector<uint8_t> OffSectorDecoy(const std::vector<uint8_t>& document, size_t offset, uint32_t seed) {
  std::vector<uint8_t> bytes = NoiseBytes(offset, seed);
  bytes.insert(bytes.end(), document.begin(), document.end());
  return bytes;
}

// Writes an image of `sizeBytes`: the documents at sector starts, `gap(i)` sectors of random bytes or zeros
// before document i (0: straight after the one before). Fills in each document's sector.
template <typename Gap>
void WriteFixtureImage(const std::string& image, uint64_t sizeBytes, std::vector<FixtureDocument>& docs, Gap gap) {
  sm::testing::CreateSparseImage(image, sizeBytes);
  uint64_t sector = 64;
  uint32_t seed = 100;
  for (size_t i = 0; i < docs.size(); ++i) {
    const uint64_t gapSectors = gap(i);
    // Every third gap is left as zeros (a hole of the sparse image), the others hold random bytes.
    if (i % 3 != 2) sm::testing::WriteBytesAt(image, sector * 512, NoiseBytes(gapSectors * 512, seed++));
    sector += gapSectors;
    docs[i].sector = sector;
    sm::testing::WriteBytesAt(image, sector * 512, docs[i].bytes);
    sector += (docs[i].bytes.size() + 511) / 512;
    // The rest of the document's last sector is random too, as on a used disk.
    const size_t tail = (512 - docs[i].bytes.size() % 512) % 512;
    if (tail) sm::testing::WriteBytesAt(image, sector * 512 - tail, NoiseBytes(tail, seed++));
  }
  if (sector * 512 + 64 * 512 > sizeBytes) throw std::runtime_error("fixture image too small");
  sm::testing::WriteBytesAt(image, sector * 512, NoiseBytes(64 * 512, seed));
}

}  // namespace sm::raw::testing
