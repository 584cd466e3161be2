// document_tracker.cpp --- the marker rules for one document and the bookkeeping across windows.
#include "raw/document_tracker.h"

namespace sm::raw {

std::optional<DocumentEnd> FindDocumentEnd(const std::vector<FoundHeader>& headers, const WindowMarkers& markers,
                                           const EndQuery& query) {
  const bool hasNext = !query.carried && query.headerIndex + 1 < headers.size();
  const uint64_t ownStart = query.carried ? 0 : headers[query.headerIndex].sector;
  std::array<std::optional<uint64_t>, kSignatureCount> rowEnd;
  for (size_t row = 0; row < kSignatureCount; ++row) {
    for (uint32_t offset : markers.offsets[row]) {
      const uint64_t e = query.windowStart + offset / kSectorBytes;
      if (query.anyClosed && e <= query.lastEnd) continue;
      uint64_t end = e;
      if (query.carried) {
        if (!headers.empty() && e > headers.front().sector) end = headers.front().sector - 1;
      } else {
        if (e < ownStart) continue;
        if (hasNext && e > headers[query.headerIndex + 1].sector) end = headers[query.headerIndex + 1].sector - 1;
      }
      rowEnd[row] = end;  // a later match of the same marker replaces an earlier one
    }
  }
  std::optional<DocumentEnd> chosen;
  for (size_t row = 0; row < 3; ++row)
    if (rowEnd[row] && (!chosen || *rowEnd[row] < chosen->sector)) chosen = DocumentEnd{*rowEnd[row], uint8_t(row)};
  for (size_t row = 3; row < kSignatureCount && !chosen; ++row)
    if (rowEnd[row]) chosen = DocumentEnd{*rowEnd[row], uint8_t(row)};
  return chosen;
}

void DocumentTracker::Reset() {
  open_ = false;
  openStart_ = 0;
  openHeaderRow_ = 0;
  anyClosed_ = false;
  lastEnd_ = 0;
}

void DocumentTracker::Close(uint64_t start, uint64_t end, uint8_t type, std::vector<ClosedDocument>* closed) {
  closed->push_back({start, end, type});
  lastEnd_ = end;
  anyClosed_ = true;
}

void DocumentTracker::ProcessWindow(std::span<const uint8_t> window, uint64_t windowStart,
                                    std::vector<ClosedDocument>* closed) {
  headers_ = FindHeaders(window, windowStart);
  if (!open_ && headers_.empty()) return;  // nothing opens and nothing is open: no marker matters
  FindMarkers(window, &markers_);

  if (open_) {
    EndQuery query{windowStart, /*carried=*/true, 0, lastEnd_, anyClosed_};
    if (auto end = FindDocumentEnd(headers_, markers_, query)) {
      open_ = false;
      Close(openStart_, end->sector, TypeCodeOfMarkerRow(end->row), closed);
    } else if (!headers_.empty()) {
      // No marker: the carried document ends where the next one begins.
      open_ = false;
      Close(openStart_, headers_.front().sector - 1, TypeCodeOfHeaderRow(openHeaderRow_), closed);
    } else {
      return;  // still open
    }
    // The headers of this window all lie at or after the carried document's end: they are worked through
    // below as documents of their own, markers up to that end being ignored.
  }

  for (size_t i = 0; i < headers_.size(); ++i) {
    EndQuery query{windowStart, /*carried=*/false, i, lastEnd_, anyClosed_};
    const uint64_t start = headers_[i].sector;
    if (auto end = FindDocumentEnd(headers_, markers_, query)) {
      Close(start, end->sector, TypeCodeOfMarkerRow(end->row), closed);
    } else if (i + 1 < headers_.size()) {
      // No marker for this document before the window ends, but the next document begins inside the window:
      // this one ends there rather than swallowing the documents after it.
      Close(start, headers_[i + 1].sector - 1, TypeCodeOfHeaderRow(headers_[i].row), closed);
    } else {
      open_ = true;
      openStart_ = start;
      openHeaderRow_ = headers_[i].row;
    }
  }
}

}  // namespace sm::raw
