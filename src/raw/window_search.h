// window_search.h --- finding header and marker patterns in one scan window.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "raw/carve_signatures.h"

namespace sm::raw {

struct FoundHeader {
  uint64_t sector = 0;  // absolute sector the header begins
  uint8_t row = 0;      // the signature row that found it
};

// The headers of a window, in the order they are listed: strictly ascending sectors. Rows are searched one
// after another and a header is listed only when it lies after the last one listed, so a header of a later row
// standing before an earlier row's header is not listed (an OLE2 header at S + 700 hides a ZIP header at
// S + 100), and the four OLE2 rows never list one sector twice. Headers are only looked for where a sector
// begins.
std::vector<FoundHeader> FindHeaders(std::span<const uint8_t> window, uint64_t windowStart);

// Every byte offset at which each row's marker stands, ascending, per row.
struct WindowMarkers {
  std::array<std::vector<uint32_t>, kSignatureCount> offsets;
};

// Finds the markers of all rows anywhere in the window. A marker must lie wholly inside the window; one that
// runs across the window's end is not seen.
void FindMarkers(std::span<const uint8_t> window, WindowMarkers* markers);

// Every offset at which `pattern` stands in `data`, ascending.
void FindAllOccurrences(std::span<const uint8_t> data, const CarvePattern& pattern, std::vector<uint32_t>* out);

}  // namespace sm::raw
