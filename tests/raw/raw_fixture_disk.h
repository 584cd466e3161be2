// raw_fixture_disk.h --- a disk image holding real documents at sector starts between random bytes: ZIP
// archives made by `zip` and OLE2 compound files from ole2_builder.h.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "ole2_builder.h"

namespace sm::raw::testing {

struct FixtureDocument {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expectedType;  // "DOC", "XLS", "PPT", "ZIP", or "" when the rules cannot find it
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

// Makes the fixture's documents in `work` (zip runs there). The ZIP archives whose first entry needs version
// 1.0 (a folder entry, or a stored file) are the only ones the ZIP header row can find.
inline std::vector<FixtureDocument> MakeFixtureDocuments(const std::string& work) {
  using sm::testing::RunCommand;
  using sm::testing::WriteTreeFile;
  std::vector<FixtureDocument> docs;
  auto zip = [&](const std::string& name, const std::string& command, const std::string& type) {
    std::string output;
    if (RunCommand("cd '" + work + "' && TZ=UTC " + command, &output) != 0)
      throw std::runtime_error("zip failed: " + output);
    docs.push_back({name, ReadWhole(work + "/" + name), type, 0, true});
  };
  WriteTreeFile(work, "letters/a.txt", TextLines(40, 1));
  WriteTreeFile(work, "letters/b.txt", TextLines(300, 2));
  WriteTreeFile(work, "letters/sub/c.txt", TextLines(10, 3));
  zip("folder.zip", "zip -q -X -r folder.zip letters", "ZIP");
  WriteTreeFile(work, "big/data.txt", TextLines(9000, 4));
  WriteTreeFile(work, "big/noise.bin",
                std::string(reinterpret_cast<const char*>(NoiseBytes(300000, 5).data()), 300000));
  zip("bigfolder.zip", "zip -q -X -r bigfolder.zip big", "ZIP");
  WriteTreeFile(work, "s1.txt", TextLines(200, 6));
  WriteTreeFile(work, "s2.txt", TextLines(50, 7));
  zip("stored.zip", "zip -q -X -0 stored.zip s1.txt s2.txt", "ZIP");
  WriteTreeFile(work, "tiny.txt", "a short note\n");
  zip("tiny.zip", "zip -q -X -0 tiny.zip tiny.txt", "ZIP");
  zip("deflated.zip", "zip -q -X deflated.zip s1.txt", "");  // first entry needs version 2.0: not found

  auto ole = [&](const std::string& name, std::vector<Ole2Stream> streams, bool dirAtEnd, const std::string& type) {
    docs.push_back({name, BuildCompoundFile(streams, dirAtEnd), type, 0, false});
  };
  auto filler = [](size_t n, uint32_t seed) { return NoiseBytes(n, seed); };
  auto compObj = [&](uint32_t seed) {
    std::vector<uint8_t> data = filler(4096, seed);
    const std::string progId = "Word.Document.8";
    std::copy(progId.begin(), progId.end(), data.begin() + 60);
    return data;
  };
  // Word: "Word.Document" stands in the CompObj stream, which comes last here.
  ole("word-small.doc",
      {{"WordDocument", filler(4096, 11)},
       {"\x01"
        "CompObj",
        compObj(12)}},
      false, "DOC");
  ole("word-large.doc",
      {{"WordDocument", filler(40000, 13)},
       {"\x01"
        "CompObj",
        compObj(14)}},
      false, "DOC");
  // Excel: the "Workbook" name in the directory is the marker.
  ole("book-dir-first.xls", {{"Workbook", filler(30000, 21)}}, false, "XLS");
  ole("book-dir-last.xls", {{"Workbook", filler(30000, 22)}}, true, "XLS");
  // PowerPoint: the stream name is the marker (it closes as code 3 unless the name stands at byte 1152).
  ole("show-dir-first.ppt", {{"PowerPoint Document", filler(30000, 31)}, {"Current User", filler(4096, 32)}}, false,
      "PPT");
  ole("show-dir-last.ppt", {{"PowerPoint Document", filler(30000, 33)}, {"Current User", filler(4096, 34)}}, true,
      "ZIP");
  return docs;
}

// Writes an image of `sizeBytes`: the documents at sector starts, `gap(i)` sectors of random bytes before
// document i. Fills in each document's sector.
template <typename Gap>
void WriteFixtureImage(const std::string& image, uint64_t sizeBytes, std::vector<FixtureDocument>& docs, Gap gap) {
  sm::testing::CreateSparseImage(image, sizeBytes);
  uint64_t sector = 64;
  uint32_t seed = 100;
  for (size_t i = 0; i < docs.size(); ++i) {
    const uint64_t gapSectors = gap(i);
    sm::testing::WriteBytesAt(image, sector * 512, NoiseBytes(gapSectors * 512, seed++));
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
