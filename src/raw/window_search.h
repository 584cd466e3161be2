// window_search.h --- finding document signatures at the sector starts of one scan window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "raw/carve_signatures.h"

namespace sm::raw {

struct FoundHeader {
  uint64_t sector = 0;  // absolute sector the signature begins
  DocumentFamily family = DocumentFamily::Ole2;
  bool operator==(const FoundHeader&) const = default;
};

// The sectors of the window, from absolute sector `fromSector` on, that begin with a document signature,
// ascending. Documents begin at sector starts: a signature anywhere else is never looked at.
std::vector<FoundHeader> FindHeaders(std::span<const uint8_t> window, uint64_t windowStart, uint64_t fromSector = 0);

}  // namespace sm::raw
