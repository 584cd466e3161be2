// window_search.cpp --- header search at sector starts and the marker search over whole windows.
#include "raw/window_search.h"

#include <cstring>

namespace sm::raw {

std::vector<FoundHeader> FindHeaders(std::span<const uint8_t> window, uint64_t windowStart) {
  std::vector<FoundHeader> headers;
  const auto& rows = CarveSignatures();
  for (size_t row = 0; row < rows.size(); ++row) {
    const CarvePattern& header = rows[row].header;
    for (size_t o = 0; o + header.length <= window.size(); o += kSectorBytes) {
      if (!header.MatchesAt(window, o)) continue;
      const uint64_t sector = windowStart + o / kSectorBytes;
      if (headers.empty() || sector > headers.back().sector) headers.push_back({sector, static_cast<uint8_t>(row)});
    }
  }
  return headers;
}

void FindAllOccurrences(std::span<const uint8_t> data, const CarvePattern& pattern, std::vector<uint32_t>* out) {
  out->clear();
  const size_t length = pattern.length;
  if (length == 0 || data.size() < length) return;
  // Most of a disk holds no pattern's first byte at most places (zero-filled and sparse areas hold none), so
  // looking for the first byte with memchr and comparing only there finds the same places as comparing at every
  // byte, many times faster.
  const uint8_t first = pattern.bytes[0];
  const uint8_t* base = data.data();
  const uint8_t* const lastStart = base + (data.size() - length);
  const uint8_t* p = base;
  while (p <= lastStart) {
    const void* hit = std::memchr(p, first, static_cast<size_t>(lastStart - p) + 1);
    if (!hit) break;
    p = static_cast<const uint8_t*>(hit);
    if (std::memcmp(p + 1, pattern.bytes.data() + 1, length - 1) == 0) out->push_back(static_cast<uint32_t>(p - base));
    ++p;
  }
}

void FindMarkers(std::span<const uint8_t> window, WindowMarkers* markers) {
  const auto& rows = CarveSignatures();
  for (size_t row = 0; row < rows.size(); ++row) {
    // Rows 2 and 4 share their marker: search it once.
    size_t same = row;
    for (size_t earlier = 0; earlier < row; ++earlier) {
      const CarvePattern& a = rows[earlier].marker;
      const CarvePattern& b = rows[row].marker;
      if (a.length == b.length && std::memcmp(a.bytes.data(), b.bytes.data(), a.length) == 0) {
        same = earlier;
        break;
      }
    }
    if (same != row)
      markers->offsets[row] = markers->offsets[same];
    else
      FindAllOccurrences(window, rows[row].marker, &markers->offsets[row]);
  }
}

}  // namespace sm::raw
