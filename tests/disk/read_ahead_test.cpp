// Tests of the read-ahead of sequential scans: what it hands over is what the disk holds, and whatever it could
// not read whole (a bad sector, the disk's end, another stretch than asked) is left to the caller, whose reads
// then go through the bad-sector policy as before.
#include "disk/read_ahead.h"

#include <gtest/gtest.h>

#include <vector>

namespace sm {
namespace {

constexpr uint32_t kStretch = 16;

// `sectors` sectors, sector s holding the byte (s + 1) throughout.
std::vector<uint8_t> NumberedBytes(uint64_t sectors) {
  std::vector<uint8_t> bytes(sectors * kSectorSize);
  for (uint64_t s = 0; s < sectors; ++s)
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * kSectorSize), kSectorSize, static_cast<uint8_t>(s + 1));
  return bytes;
}

TEST(ReadAheadTest, HandsOverOnlyTheStretchAskedForAndReadWhole) {
  struct Case {
    const char* what;
    uint64_t started;  // the stretch begun ahead
    uint32_t startedCount;
    uint64_t taken;  // the stretch then asked for
    uint32_t takenCount;
    bool handedOver;
  };
  const std::vector<Case> cases = {
      {"the stretch asked for", 16, kStretch, 16, kStretch, true},
      {"another start (the scan jumped past a document)", 16, kStretch, 40, kStretch, false},
      {"another length", 16, kStretch, 16, 8, false},
      {"a stretch holding a bad sector (sector 37)", 32, kStretch, 32, kStretch, false},
      {"a stretch past the disk's end", 90, kStretch, 90, kStretch, false},
      {"more than the read-ahead holds", 0, kStretch + 1, 0, kStretch + 1, false},
  };
  for (const Case& c : cases) {
    FaultInjectingSource source(std::make_unique<MemorySectorSource>(NumberedBytes(100)), {{0, 37, 37}});
    BadSectorPolicy policy;
    SectorReader reader(source, policy);
    ReadAhead ahead(reader, kStretch);
    ahead.Start(c.started, c.startedCount);
    std::vector<uint8_t> buffer(size_t{kStretch} * kSectorSize, 0xEE);
    EXPECT_EQ(ahead.Take(c.taken, c.takenCount, buffer), c.handedOver) << c.what;
    if (c.handedOver) {
      for (uint32_t s = 0; s < c.takenCount; ++s)
        EXPECT_EQ(buffer[size_t{s} * kSectorSize], static_cast<uint8_t>(c.taken + s + 1)) << c.what << s;
    } else {
      EXPECT_EQ(buffer[0], 0xEE) << c.what << ": a stretch not handed over leaves the buffer alone";
    }
    // The read-ahead asks nothing and gives up nothing: that stays with the caller's own reads.
    EXPECT_EQ(reader.SkippedSectors(), 0u) << c.what;
    // A stretch is handed over once.
    EXPECT_FALSE(ahead.Take(c.taken, c.takenCount, buffer)) << c.what;
  }
}

TEST(ReadAheadTest, AScanOfEveryStretchSeesTheWholeDiskAndStopsAtAnyPoint) {
  MemorySectorSource source(NumberedBytes(256));
  BadSectorPolicy policy;
  SectorReader reader(source, policy);
  std::vector<uint8_t> seen;
  {
    ReadAhead ahead(reader, kStretch);
    std::vector<uint8_t> buffer(size_t{kStretch} * kSectorSize);
    for (uint64_t first = 0; first < 256; first += kStretch) {
      if (!ahead.Take(first, kStretch, buffer)) ASSERT_TRUE(reader.Read(first, kStretch, buffer.data()));
      if (first + kStretch < 256) ahead.Start(first + kStretch, kStretch);
      for (uint32_t s = 0; s < kStretch; ++s) seen.push_back(buffer[size_t{s} * kSectorSize]);
    }
    EXPECT_EQ(ahead.taken(), 256u / kStretch - 1);
    EXPECT_EQ(ahead.missed(), 1u);
    // Left with a stretch begun and never taken: ending it must not wait on anything but that read.
    ahead.Start(0, kStretch);
  }
  ASSERT_EQ(seen.size(), 256u);
  for (uint32_t s = 0; s < 256; ++s) EXPECT_EQ(seen[s], static_cast<uint8_t>(s + 1));
}

}  // namespace
}  // namespace sm
