// window_search.cpp --- the signature test at every sector start of a window.
#include "raw/window_search.h"

namespace sm::raw {

std::vector<FoundHeader> FindHeaders(std::span<const uint8_t> window, uint64_t windowStart, uint64_t fromSector) {
  std::vector<FoundHeader> headers;
  const uint64_t sectors = window.size() / kSectorBytes;
  const uint64_t first = fromSector > windowStart ? fromSector - windowStart : 0;
  const uint8_t* const data = window.data();
  for (uint64_t i = first; i < sectors; ++i) {
    // Most sector starts fail this one test, and a loop that rarely branches keeps many of their loads in flight.
    if (!kSignatureFirstBytes[data[i * kSectorBytes]]) continue;
    auto family = SignatureAt(window.subspan(i * kSectorBytes, kSignatureBytes));
    if (family) headers.push_back({windowStart + i, *family});
  }
  return headers;
}

}  // namespace sm::raw
