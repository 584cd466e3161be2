// image_extent.cpp --- the exact length of JPEG and PNG images, from their segments and chunks.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "raw/document_extent.h"

namespace sm::raw {
namespace {

constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;
constexpr size_t kMaxSegments = 1u << 20;

uint16_t Be16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
uint32_t Be32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

// The first marker after entropy-coded data from `at`: an FF followed by neither a stuffed zero, a restart
// marker nor another FF (fill). nullopt when none lies below `limit`.
std::optional<uint64_t> EndOfEntropyData(ByteSource& source, uint64_t at, uint64_t limit) {
  std::optional<uint64_t> marker;
  std::optional<uint64_t> pendingFF;  // an FF ending the piece before: its successor is this piece's first byte
  if (at >= limit) return std::nullopt;
  source.Visit(at, limit - at, [&](uint64_t pieceAt, std::span<const uint8_t> piece) {
    size_t i = 0;
    if (pendingFF) {
      const uint8_t next = piece[0];
      if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) {
        marker = pendingFF;
        return false;
      }
      pendingFF.reset();
      i = next == 0xFF ? 0 : 1;  // a fill FF may itself begin the marker
    }
    const uint8_t* const base = piece.data();
    while (i < piece.size()) {
      const void* hit = std::memchr(base + i, 0xFF, piece.size() - i);
      if (!hit) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
      if (i + 1 == piece.size()) {
        pendingFF = pieceAt + i;
        break;
      }
      const uint8_t next = base[i + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        i += 2;
      } else if (next == 0xFF) {
        i += 1;
      } else {
        marker = pieceAt + i;
        return false;
      }
    }
    return true;
  });
  return marker;
}

}  // namespace

// Segments are followed by their lengths, so that the end-of-image marker of a thumbnail inside an EXIF
// segment does not end the photo; after each start-of-scan the entropy-coded data runs to the next marker.
DocumentExtent MeasureJpeg(ByteSource& source, uint64_t start) {
  const DocumentKind kind{RawFileType::Jpg};
  const uint64_t limit = start + std::min(kMaxImageBytes, source.size() - start);
  uint8_t b[4];
  if (!source.Read(start, b) || b[0] != 0xFF || b[1] != 0xD8) return Refused("no start-of-image marker");
  uint64_t at = start + 2;
  bool scanned = false, framed = false;
  for (size_t segments = 0; segments < kMaxSegments; ++segments) {
    if (!source.Read(at, {b, 2})) return Cut(kind, at - start, "the image runs past the end of the range");
    if (b[0] != 0xFF)
      return at == start + 2 ? Refused("no marker after start of image")
                             : Cut(kind, at - start, "no marker where a segment must begin");
    const uint8_t marker = b[1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0xD9) {
      if (!scanned) return Refused("end of image before any image data");
      return Whole(kind, at + 2 - start);
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    if (marker < 0xC0 || marker == 0xD8) {
      if (at == start + 2) return Refused("no valid first segment");
      return Cut(kind, at - start, "invalid marker");
    }
    if (!source.Read(at + 2, {b, 2})) return Cut(kind, at - start, "the image runs past the end of the range");
    const uint16_t length = Be16(b);
    if (length < 2)
      return at == start + 2 ? Refused("segment length below 2") : Cut(kind, at - start, "segment length below 2");
    if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) framed = true;
    at += 2 + uint64_t{length};
    if (marker == 0xDA) {
      if (!framed) return Cut(kind, at - start, "image data before a frame header");
      scanned = true;
      auto next = EndOfEntropyData(source, at, limit);
      if (!next) return Cut(kind, limit - start, "no marker after the image data");
      at = *next;
    }
    if (at >= limit) return Cut(kind, limit - start, "the image runs past the end of the range");
  }
  return Cut(kind, at - start, "too many segments");
}

// Chunks are followed by their lengths and each one's CRC is checked, up to and including IEND.
DocumentExtent MeasurePng(ByteSource& source, uint64_t start) {
  const DocumentKind kind{RawFileType::Png};
  static constexpr uint8_t kSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t b[16];
  if (!source.Read(start, b) || std::memcmp(b, kSignature, 8) != 0) return Refused("no PNG signature");
  if (Be32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0) return Refused("first chunk is not IHDR");
  const uint64_t limit = start + std::min(kMaxImageBytes, source.size() - start);
  uint64_t at = start + 8;
  for (size_t chunks = 0; chunks < kMaxSegments; ++chunks) {
    if (at + 12 > limit || !source.Read(at, {b, 8}))
      return Cut(kind, at - start, "the image runs past the end of the range");
    const uint32_t length = Be32(b);
    for (int i = 4; i < 8; ++i)
      if (!((b[i] >= 'A' && b[i] <= 'Z') || (b[i] >= 'a' && b[i] <= 'z')))
        return chunks == 0 ? Refused("bad chunk type") : Cut(kind, at - start, "bad chunk type");
    if (length > 0x7FFFFFFF || at + 12 + length > limit)
      return Cut(kind, at - start, "chunk runs past the end of the range");
    uLong crc = crc32(0L, b + 4, 4);
    const bool inRange = source.Visit(at + 8, length, [&](uint64_t, std::span<const uint8_t> piece) {
      crc = crc32(crc, piece.data(), static_cast<uInt>(piece.size()));
      return true;
    });
    if (!inRange) return Cut(kind, at - start, "chunk runs past the end of the range");
    uint8_t stored[4];
    if (!source.Read(at + 8 + length, stored)) return Cut(kind, at - start, "chunk runs past the end of the range");
    if (Be32(stored) != static_cast<uint32_t>(crc))
      return chunks == 0 ? Refused("IHDR CRC mismatch") : Cut(kind, at - start, "chunk CRC mismatch");
    const bool last = std::memcmp(b + 4, "IEND", 4) == 0;
    at += 12 + uint64_t{length};
    if (last) return Whole(kind, at - start);
  }
  return Cut(kind, at - start, "too many chunks");
}

}  // namespace sm::raw
