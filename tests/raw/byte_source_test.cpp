// byte_source_test.cpp --- the sector cache and the searches that run across its block boundaries.
#include "raw/byte_source.h"

#include <gtest/gtest.h>

#include <cstring>

#include "raw/document_extent.h"
#include "raw_fixture_disk.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

constexpr uint64_t kBlock = uint64_t{CachedSectorSource::kBlockSectors} * 512;

// A cached source over bytes in memory that counts its sector reads.
struct CountingDisk {
  std::vector<uint8_t> bytes;
  int reads = 0;
  CachedSectorSource Source() {
    return CachedSectorSource(
        [this](uint64_t first, uint32_t count, uint8_t* out) {
          ++reads;
          std::memcpy(out, bytes.data() + first * 512, size_t{count} * 512);
        },
        bytes.size());
  }
};

TEST(CachedSectorSource, ReadsEachBlockOnceAndRefusesWhatLiesPastTheEnd) {
  CountingDisk disk{NoiseBytes(3 * kBlock + 1024, 1)};
  auto source = disk.Source();
  std::vector<uint8_t> out(1000);
  ASSERT_TRUE(source.Read(kBlock - 500, out));  // across a block boundary
  EXPECT_EQ(out,
            std::vector<uint8_t>(disk.bytes.begin() + long(kBlock - 500), disk.bytes.begin() + long(kBlock + 500)));
  ASSERT_TRUE(source.Read(kBlock + 10, {out.data(), 10}));
  EXPECT_EQ(disk.reads, 2);
  EXPECT_TRUE(source.Read(disk.bytes.size() - 1000, out));
  EXPECT_FALSE(source.Read(disk.bytes.size() - 999, out));
  EXPECT_FALSE(source.Read(UINT64_MAX - 10, out));
}

TEST(FindForward, MatchesAcrossBlockBoundaries) {
  const std::vector<uint8_t> pattern = {0x50, 0x4B, 0x05, 0x06};
  for (uint64_t at = kBlock - 5; at <= kBlock + 1; ++at) {
    SCOPED_TRACE(at);
    CountingDisk disk{std::vector<uint8_t>(2 * kBlock, 0x50)};  // the first byte everywhere: many near misses
    std::copy(pattern.begin(), pattern.end(), disk.bytes.begin() + long(at));
    auto source = disk.Source();
    EXPECT_EQ(FindForward(source, 0, source.size(), pattern), at);
    EXPECT_EQ(FindForward(source, at, source.size(), pattern), at);
    EXPECT_EQ(FindForward(source, at + 1, source.size(), pattern), std::nullopt);
    EXPECT_EQ(FindForward(source, 0, at + 3, pattern), std::nullopt);  // the match would end past `to`
  }
}

// A photo measured through the cache, with a block boundary falling at each byte of a stuffed FF 00 or a
// restart marker in its image data, has the length it has in memory.
TEST(FindForward, JpegImageDataAcrossBlockBoundaries) {
  const auto photo = BuildJpeg(20000, 5);
  size_t scan = 0;  // after the last start-of-scan segment: the image data
  for (size_t i = 0; i + 1 < photo.size(); ++i)
    if (photo[i] == 0xFF && photo[i + 1] == 0xDA) scan = i + 14;
  std::vector<size_t> ffs;
  for (size_t i = scan; i + 1 < photo.size() && ffs.size() < 12; ++i)
    if (photo[i] == 0xFF) ffs.push_back(i);
  ASSERT_FALSE(ffs.empty());
  for (size_t ff : ffs) {
    for (uint64_t boundaryAfter : {ff, ff + 1}) {
      CountingDisk disk{NoiseBytes(2 * kBlock, 2)};
      const uint64_t start = kBlock - boundaryAfter;
      std::copy(photo.begin(), photo.end(), disk.bytes.begin() + long(start));
      auto source = disk.Source();
      const DocumentExtent e = MeasureJpeg(source, start);
      EXPECT_EQ(e.status, ExtentStatus::Complete) << ff;
      EXPECT_EQ(e.length, photo.size()) << ff;
    }
  }
}

}  // namespace
}  // namespace sm::raw
