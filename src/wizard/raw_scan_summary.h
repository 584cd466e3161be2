// raw_scan_summary.h --- what the raw page's report list shows once a scan has ended: the totals of the files
// written whole, then the files written partial and those that could not be written, each with its count.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "raw/raw_scan.h"

namespace sm::wizard {

inline constexpr const char* kPartialFilesHeading = "Partial file(s), cut short and not counted above :  ";
inline constexpr const char* kFailedFilesHeading = "File(s) that could not be written :  ";

// The number of total lines at the head of the summary: one per selected type.
size_t SelectedTypeCount(const std::array<bool, raw::kRawFileTypeCount>& selected);

// What a marked row of the summary says when the pointer rests on it.
inline constexpr const char* kNotWholeNote = "Not written whole: not counted in the totals above";

// At most this many files are named under each heading; a line "and N more" stands for the rest.
inline constexpr size_t kSummaryNamedFiles = 200;

// The total line of each selected type in type order, then, when there are any, the partial files' heading with
// their count and one indented line per file, and the same for the files that could not be written. Files are
// named relative to `destination`, where they lie.
std::vector<std::string> ScanSummaryRows(const std::array<bool, raw::kRawFileTypeCount>& selected,
                                         const raw::RawScanResult& result, const std::string& destination);

}  // namespace sm::wizard
