// raw_scan_summary.cpp --- the report list after a raw scan.
#include "wizard/raw_scan_summary.h"

namespace sm::wizard {
namespace {

// "DOC7.DOC.partial" for a file in the destination folder; other paths stay whole.
std::string InDestination(const std::string& path, const std::string& destination) {
  if (destination.empty() || path.compare(0, destination.size(), destination) != 0) return path;
  size_t start = destination.size();
  while (start < path.size() && path[start] == '/') ++start;
  return start < path.size() ? path.substr(start) : path;
}

void AddNamedFiles(std::vector<std::string>& rows, const char* heading, const std::vector<std::string>& files,
                   const std::string& destination) {
  if (files.empty()) return;
  rows.push_back(heading + std::to_string(files.size()));
  for (size_t i = 0; i < files.size() && i < kSummaryNamedFiles; ++i)
    rows.push_back("    " + InDestination(files[i], destination));
  if (files.size() > kSummaryNamedFiles)
    rows.push_back("    and " + std::to_string(files.size() - kSummaryNamedFiles) + " more");
}

}  // namespace

size_t SelectedTypeCount(const std::array<bool, raw::kRawFileTypeCount>& selected) {
  size_t count = 0;
  for (bool s : selected) count += s ? 1 : 0;
  return count;
}

std::vector<std::string> ScanSummaryRows(const std::array<bool, raw::kRawFileTypeCount>& selected,
                                         const raw::RawScanResult& result, const std::string& destination) {
  std::vector<std::string> rows;
  for (size_t t = 0; t < raw::kRawFileTypeCount; ++t)
    if (selected[t]) rows.push_back(raw::TotalLine(static_cast<raw::RawFileType>(t), result.counts[t]));
  // Files that are not whole never count in the totals: they are named, so the user knows which to distrust.
  AddNamedFiles(rows, kPartialFilesHeading, result.partialFiles, destination);
  AddNamedFiles(rows, kFailedFilesHeading, result.failedFiles, destination);
  return rows;
}

}  // namespace sm::wizard
