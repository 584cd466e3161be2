// document_builders.h --- small well-formed PNG, JPEG and PDF files built byte by byte for the fixtures.
//
// The carver looks at structure, not at pixels: a PNG here has real chunks and CRCs and a zlib-compressed image;
// a JPEG has the segments a camera writes (JFIF, an EXIF segment holding a thumbnail that is a JPEG of its own,
// tables, a frame, scans with stuffed bytes and restart markers); a PDF has objects, a cross-reference table and
// "%%EOF", optionally with incremental updates or a linearized first section.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace sm::raw::testing {

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}
inline void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline std::vector<uint8_t> PngChunk(const std::string& type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  PutBe32(chunk, static_cast<uint32_t>(data.size()));
  Append(chunk, type);
  Append(chunk, data);
  uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  PutBe32(chunk, static_cast<uint32_t>(crc));
  return chunk;
}

// A width × height RGB image of noise (so it compresses poorly and spans sectors), split into IDAT chunks of
// `idatBytes`.
inline std::vector<uint8_t> BuildPng(uint32_t width, uint32_t height, uint32_t seed, size_t idatBytes = 8192) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < width * 3; ++x) raw.push_back(static_cast<uint8_t>(rng() % 64));
  }
  uLongf packedSize = compressBound(raw.size());
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  Append(ihdr, std::vector<uint8_t>{8, 2, 0, 0, 0});
  Append(png, PngChunk("IHDR", ihdr));
  Append(png, PngChunk("tEXt", std::vector<uint8_t>{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}));
  for (size_t at = 0; at < packed.size(); at += idatBytes)
    Append(png, PngChunk("IDAT",
                         {packed.begin() + long(at), packed.begin() + long(std::min(packed.size(), at + idatBytes))}));
  Append(png, PngChunk("IEND", {}));
  return png;
}

inline std::vector<uint8_t> JpegSegment(uint8_t marker, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> s = {0xFF, marker, static_cast<uint8_t>((data.size() + 2) >> 8),
                            static_cast<uint8_t>(data.size() + 2)};
  Append(s, data);
  return s;
}

// Entropy-coded bytes: noise with every FF stuffed by a 00, and a restart marker every `restartEvery` bytes.
inline std::vector<uint8_t> EntropyData(size_t n, std::mt19937& rng, size_t restartEvery) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(rng());
    out.push_back(b);
    if (b == 0xFF) out.push_back(0x00);
    if (restartEvery && i % restartEvery == restartEvery - 1) {
      out.push_back(0xFF);
      out.push_back(static_cast<uint8_t>(0xD0 + (i / restartEvery) % 8));
    }
  }
  return out;
}

// A baseline (one scan) or progressive (two scans with a Huffman table between them) JPEG of about
// `entropyBytes`, with an EXIF thumbnail (itself a complete JPEG with its own end-of-image marker).
inline std::vector<uint8_t> BuildJpeg(size_t entropyBytes, uint32_t seed, bool progressive = false,
                                      bool thumbnail = true) {
  std::mt19937 rng(seed);
  auto tables = [&](std::vector<uint8_t>& out, uint8_t frame) {
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;
    Append(out, JpegSegment(0xDB, dqt));
    Append(out, JpegSegment(frame, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}));
    std::vector<uint8_t> dht(29, 0);
    dht[1] = 1;
    Append(out, JpegSegment(0xC4, dht));
  };
  std::vector<uint8_t> jpeg = {0xFF, 0xD8};
  Append(jpeg, JpegSegment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  if (thumbnail) {
    std::vector<uint8_t> thumb = {0xFF, 0xD8};
    tables(thumb, 0xC0);
    Append(thumb, JpegSegment(0xDA, {1, 1, 0, 0, 63, 0}));
    Append(thumb, EntropyData(600, rng, 0));
    Append(thumb, std::vector<uint8_t>{0xFF, 0xD9});
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Append(exif, thumb);
    Append(jpeg, JpegSegment(0xE1, exif));
  }
  tables(jpeg, progressive ? 0xC2 : 0xC0);
  Append(jpeg, JpegSegment(0xDD, {0, 64}));  // restart interval
  Append(jpeg, JpegSegment(0xDA, {1, 1, 0, 0, 63, 0}));
  Append(jpeg, EntropyData(progressive ? entropyBytes / 2 : entropyBytes, rng, 4000));
  if (progressive) {
    std::vector<uint8_t> dht(29, 0);
    dht[0] = 0x10;
    dht[1] = 1;
    Append(jpeg, JpegSegment(0xC4, dht));
    Append(jpeg, JpegSegment(0xDA, {1, 1, 0, 1, 63, 0}));
    Append(jpeg, EntropyData(entropyBytes / 2, rng, 4000));
  }
  Append(jpeg, std::vector<uint8_t>{0xFF, 0xD9});
  return jpeg;
}

// An EXIF segment (APP1) holding `thumbnail` as IFD1's JPEG thumbnail, put right after the start of image.
inline std::vector<uint8_t> WithExifThumbnail(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& thumbnail) {
  auto le16 = [](std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto le32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    le16(b, static_cast<uint16_t>(v));
    le16(b, static_cast<uint16_t>(v >> 16));
  };
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
  le32(tiff, 8);   // IFD0
  le16(tiff, 0);   // no entries
  le32(tiff, 14);  // IFD1 follows
  le16(tiff, 3);
  const uint32_t thumbAt = 14 + 2 + 3 * 12 + 4;
  for (auto [tag, type, value] : {std::tuple<uint16_t, uint16_t, uint32_t>{0x0103, 3, 6},
                                  {0x0201, 4, thumbAt},
                                  {0x0202, 4, static_cast<uint32_t>(thumbnail.size())}}) {
    le16(tiff, tag);
    le16(tiff, type);
    le32(tiff, 1);
    le32(tiff, value);
  }
  le32(tiff, 0);
  Append(tiff, thumbnail);
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  Append(exif, tiff);
  std::vector<uint8_t> out = {0xFF, 0xD8};
  Append(out, JpegSegment(0xE1, exif));
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A real JPEG made by cjpeg (libjpeg-turbo) from a width × height picture of smooth colours and noise, in `work`;
// empty when cjpeg is not installed.
inline std::vector<uint8_t> CjpegImage(const std::string& work, uint32_t width, uint32_t height, uint32_t seed,
                                       bool progressive) {
  std::mt19937 rng(seed);
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < 3; ++c) ppm += static_cast<char>((x * (c + 1) + y * (3 - c) + rng() % 48) & 0xFF);
  const std::string base = work + "/cjpeg" + std::to_string(seed);
  {
    std::FILE* f = std::fopen((base + ".ppm").c_str(), "wb");
    if (!f) return {};
    std::fwrite(ppm.data(), 1, ppm.size(), f);
    std::fclose(f);
  }
  const std::string command = "cjpeg -quality 85 " + std::string(progressive ? "-progressive " : "") + "-outfile '" +
                              base + ".jpg' '" + base + ".ppm' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<uint8_t> jpeg;
  std::FILE* f = std::fopen((base + ".jpg").c_str(), "rb");
  if (!f) return {};
  for (int c; (c = std::fgetc(f)) != EOF;) jpeg.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return jpeg;
}

// A camera-like photo: a cjpeg picture with a cjpeg thumbnail in its EXIF segment, or the built one without cjpeg.
inline std::vector<uint8_t> PhotoWithThumbnail(const std::string& work, uint32_t width, uint32_t height, uint32_t seed,
                                               bool progressive = false) {
  const auto photo = CjpegImage(work, width, height, seed, progressive);
  const auto thumbnail = CjpegImage(work, 40, 30, seed + 1000, false);
  if (photo.empty() || thumbnail.empty()) return BuildJpeg(width * height / 2, seed, progressive);
  return WithExifThumbnail(photo, thumbnail);
}

enum class PdfShape { Plain, IncrementalUpdate, Linearized, CrLf };

// A PDF with `pages` page objects and a stream of `streamBytes` binary bytes (compressed data looks like
// that), a cross-reference table and a trailer.
inline std::vector<uint8_t> BuildPdf(PdfShape shape, size_t streamBytes, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::string nl = shape == PdfShape::CrLf ? "\r\n" : "\n";
  std::string pdf = "%PDF-1.5" + nl + "%\xE2\xE3\xCF\xD3" + nl;
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj" + nl + body + nl + "endobj" + nl;
  };
  auto xrefAndTrailer = [&](size_t firstObject, const std::string& extra) {
    const size_t xref = pdf.size();
    pdf += "xref" + nl + std::to_string(firstObject) + " " + std::to_string(offsets.size() + 1 - firstObject) + nl;
    for (size_t i = firstObject; i <= offsets.size(); ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n", i == 0 ? size_t{0} : offsets[i - 1]);
      pdf += std::string(line) + (shape == PdfShape::CrLf ? "\r\n" : " \n");
    }
    pdf += "trailer" + nl + "<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R" + extra + " >>" + nl +
           "startxref" + nl + std::to_string(xref) + nl + "%%EOF" + nl;
    return xref;
  };
  if (shape == PdfShape::Linearized) {
    object("<< /Linearized 1 /L 0 /N 1 >>");
    xrefAndTrailer(1, "");  // the first page's section ends with an "%%EOF" of its own
  }
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  std::string stream(streamBytes, '\0');
  for (char& c : stream) c = static_cast<char>(rng());
  object("<< /Length " + std::to_string(streamBytes) + " /Filter /FlateDecode >>" + nl + "stream" + nl + stream + nl +
         "endstream");
  const size_t firstXref = xrefAndTrailer(shape == PdfShape::Linearized ? 2 : 1, "");
  if (shape == PdfShape::IncrementalUpdate) {
    object("<< /Title (updated) >>");
    xrefAndTrailer(offsets.size(), " /Prev " + std::to_string(firstXref));
  }
  return {pdf.begin(), pdf.end()};
}

}  // namespace sm::raw::testing
