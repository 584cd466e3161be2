// scan_stream_test.cpp --- the chunks read ahead of the raw scan and the byte source over them: every byte
// served equals the disk's, wherever it lies against the chunks, the scan's position and failed reads.
#include "raw/scan_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "disk/bad_sector_policy.h"
#include "disk/sector_source.h"
#include "raw/raw_scan.h"
#include "raw_fixture_disk.h"

namespace sm::raw {
namespace {

using sm::raw::testing::NoiseBytes;

constexpr uint64_t kDiskSectors = 64;
// Tiny chunks, so that a few sectors already cross their boundaries and the stream's reach.
constexpr uint32_t kChunkSectors = 8;
constexpr size_t kChunks = 3;

struct StreamedDisk {
  std::vector<uint8_t> bytes = NoiseBytes(kDiskSectors * kSectorBytes, 77);
  FaultInjectingSource source;
  BadSectorPolicy policy;
  SectorReader reader{source, policy};
  explicit StreamedDisk(std::vector<FaultRange> faults = {})
      : source(std::make_unique<MemorySectorSource>(bytes), std::move(faults)) {}
  // What the scan read without the stream: through the reader and its fallback, sector by sector as needed.
  std::vector<uint8_t> Direct(uint64_t offset, size_t length) {
    const uint64_t first = offset / kSectorBytes, last = (offset + length + kSectorBytes - 1) / kSectorBytes;
    std::vector<uint8_t> sectors((last - first) * kSectorBytes);
    ReadScanSectors(&reader, first, static_cast<uint32_t>(last - first), sectors.data());
    const auto from = sectors.begin() + static_cast<long>(offset - first * kSectorBytes);
    return {from, from + static_cast<long>(length)};
  }
  CachedSectorSource::SectorReader Fallback() {
    return [this](uint64_t first, uint32_t count, uint8_t* buffer) { ReadScanSectors(&reader, first, count, buffer); };
  }
};

// Sectors [sector, sector + count) as the scan takes a window from the stream: true only when every one of them is
// served.
bool CopySectors(ScanStream& stream, uint64_t sector, uint32_t count, uint8_t* out) {
  const uint64_t total = uint64_t{count} * kSectorBytes;
  for (uint64_t done = 0; done < total;) {
    const auto piece = stream.BytesAt(sector * kSectorBytes + done, total - done);
    if (piece.empty()) return false;
    std::memcpy(out + done, piece.data(), piece.size());
    done += piece.size();
  }
  return true;
}

std::vector<uint8_t> VisitAll(ByteSource& source, uint64_t offset, uint64_t length, size_t* pieces) {
  std::vector<uint8_t> seen;
  *pieces = 0;
  EXPECT_TRUE(source.Visit(offset, length, [&](uint64_t at, std::span<const uint8_t> piece) {
    EXPECT_EQ(at, offset + seen.size());
    seen.insert(seen.end(), piece.begin(), piece.end());
    ++*pieces;
    return true;
  }));
  return seen;
}

// The stream covers sectors [4, 60) of the 64: chunks [4, 12), [12, 20), ... and three of them in reach.
TEST(ScanByteSource, EveryByteEqualsTheDiskWhereverItLies) {
  struct Case {
    const char* name;
    uint64_t position;  // the sector given to Advance before the read
    uint64_t offset, length;
  };
  const Case cases[] = {
      {"inside the first chunk", 4, 4 * 512 + 3, 100},
      {"before the stream's first sector", 4, 0, 6 * 512},
      {"across two chunks", 4, 11 * 512 + 500, 40},
      {"to the end of the reach and past it", 4, 10 * 512, 30 * 512},
      {"behind the scan's position", 30, 13 * 512, 20 * 512},
      {"after a jump past several chunks", 45, 46 * 512 + 1, 512 * 10},
      {"the last sectors of the stream and the disk", 52, 58 * 512, 6 * 512},
      {"one byte at the very end", 60, 64 * 512 - 1, 1},
  };
  for (const Case& c : cases) {
    StreamedDisk disk;
    ScanStream stream(disk.reader, 4, 60, kChunkSectors, kChunks);
    ScanByteSource source(&stream, disk.Fallback(), kDiskSectors * kSectorBytes);
    source.Advance(c.position);
    const auto expected = disk.Direct(c.offset, c.length);
    std::vector<uint8_t> read(c.length);
    ASSERT_TRUE(source.Read(c.offset, read)) << c.name;
    EXPECT_EQ(read, expected) << c.name;
    size_t pieces = 0;
    EXPECT_EQ(VisitAll(source, c.offset, c.length, &pieces), read) << c.name;
    // Again in small reads, as the parsers read headers and tables: most land in the chunk served before.
    for (uint64_t at = c.offset; at < c.offset + c.length; at += 97) {
      std::vector<uint8_t> small(std::min<uint64_t>(97, c.offset + c.length - at));
      ASSERT_TRUE(source.Read(at, small)) << c.name;
      const auto from = expected.begin() + static_cast<long>(at - c.offset);
      EXPECT_EQ(small, std::vector<uint8_t>(from, from + static_cast<long>(small.size()))) << c.name << " at " << at;
    }
  }
}

TEST(ScanByteSource, NothingPastTheEndIsServed) {
  StreamedDisk disk;
  ScanStream stream(disk.reader, 0, kDiskSectors, kChunkSectors, kChunks);
  ScanByteSource source(&stream, disk.Fallback(), kDiskSectors * kSectorBytes);
  std::vector<uint8_t> two(2);
  EXPECT_FALSE(source.Read(kDiskSectors * kSectorBytes - 1, two));
  EXPECT_FALSE(source.Visit(kDiskSectors * kSectorBytes, 1, [](uint64_t, std::span<const uint8_t>) { return true; }));
  EXPECT_TRUE(stream.BytesAt(kDiskSectors * kSectorBytes, 1).empty());
}

// A chunk whose quiet read fails is not served: its bytes come through the reader and its bad-sector policy,
// exactly as the scan read them without the stream.
TEST(ScanByteSource, AFailedChunkIsReadAsWithoutTheStream) {
  StreamedDisk disk({{0, 14, 14}});
  ScanStream stream(disk.reader, 0, kDiskSectors, kChunkSectors, kChunks);
  ScanByteSource source(&stream, disk.Fallback(), kDiskSectors * kSectorBytes);
  std::vector<uint8_t> read(20 * kSectorBytes);
  ASSERT_TRUE(source.Read(2 * kSectorBytes, read));
  EXPECT_EQ(read, disk.Direct(2 * kSectorBytes, read.size()));
  EXPECT_EQ(stream.chunksFailed(), 1u);
  EXPECT_TRUE(stream.BytesAt(15 * kSectorBytes, 1).empty());
  EXPECT_FALSE(stream.BytesAt(17 * kSectorBytes, 1).empty());
  std::vector<uint8_t> window(16 * kSectorBytes);
  EXPECT_FALSE(CopySectors(stream, 4, 16, window.data()));
  EXPECT_TRUE(CopySectors(stream, 16, 8, window.data()));
}

// A window across two chunks is copied together from both.
TEST(ScanStream, SectorsAcrossChunksAreCopiedTogether) {
  StreamedDisk disk;
  ScanStream stream(disk.reader, 0, kDiskSectors, kChunkSectors, kChunks);
  std::vector<uint8_t> window(10 * kSectorBytes);
  ASSERT_TRUE(CopySectors(stream, 6, 10, window.data()));
  EXPECT_EQ(window, std::vector<uint8_t>(disk.bytes.begin() + 6 * 512, disk.bytes.begin() + 16 * 512));
  EXPECT_FALSE(CopySectors(stream, 20, 10, window.data()));  // runs past the three chunks in reach
}

// A scan that jumps over a long document never has the chunks it jumped over read.
TEST(ScanStream, ChunksJumpedOverAreNeverRead) {
  StreamedDisk disk;
  ScanStream stream(disk.reader, 0, kDiskSectors, 2, 2);  // 32 chunks of 2 sectors
  ASSERT_FALSE(stream.BytesAt(0, 1).empty());
  stream.Advance(50);
  const auto piece = stream.BytesAt(51 * kSectorBytes, 3 * kSectorBytes);
  ASSERT_EQ(piece.size(), kSectorBytes);  // to the end of sector 51's chunk
  EXPECT_EQ(std::vector<uint8_t>(piece.begin(), piece.end()),
            std::vector<uint8_t>(disk.bytes.begin() + 51 * 512, disk.bytes.begin() + 52 * 512));
  EXPECT_LE(stream.chunksRead(), 4u);
}

}  // namespace
}  // namespace sm::raw
