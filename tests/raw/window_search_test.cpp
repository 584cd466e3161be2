// window_search_test.cpp --- the signature search over a window's sector starts.
#include "raw/window_search.h"

#include <gtest/gtest.h>

#include "raw_fixture_disk.h"

namespace sm::raw {
namespace {

// Noise whose sectors begin with every byte value in turn (so the first-byte test passes and fails on many of
// them), with signatures planted at some sector starts and one off a sector start. The search must find
// exactly what testing every sector start with SignatureAt finds.
TEST(FindHeaders, FindsWhatTestingEverySectorStartFinds) {
  auto window = sm::raw::testing::NoiseBytes(kWindowBytes, 5);
  for (size_t s = 0; s < kWindowSectors; ++s) window[s * kSectorBytes] = static_cast<uint8_t>(s);
  const std::vector<uint8_t> ole2 = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
  auto plant = [&](size_t at, const std::vector<uint8_t>& signature) {
    std::copy(signature.begin(), signature.end(), window.begin() + static_cast<long>(at));
  };
  plant(0, ole2);
  plant(1 * kSectorBytes, pdf);
  plant(5 * kSectorBytes + 100, ole2);  // not at a sector start: never a header
  plant(399 * kSectorBytes, pdf);
  plant(size_t{kWindowSectors - 1} * kSectorBytes, ole2);

  constexpr uint64_t kWindowStart = 10000;
  struct Case {
    uint64_t fromSector;
  };
  const Case cases[] = {
      {0}, {kWindowStart}, {kWindowStart + 2}, {kWindowStart + kWindowSectors - 1}, {kWindowStart + kWindowSectors}};
  for (const Case& c : cases) {
    std::vector<FoundHeader> expected;
    for (uint64_t s = 0; s < kWindowSectors; ++s) {
      if (kWindowStart + s < c.fromSector) continue;
      auto family = SignatureAt(std::span<const uint8_t>(window).subspan(s * kSectorBytes, kSignatureBytes));
      if (family) expected.push_back({kWindowStart + s, *family});
    }
    EXPECT_EQ(FindHeaders(window, kWindowStart, c.fromSector), expected) << c.fromSector;
  }
  EXPECT_GE(FindHeaders(window, kWindowStart).size(), 4u);
}

}  // namespace
}  // namespace sm::raw
