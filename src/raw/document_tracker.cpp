// document_tracker.cpp --- measuring the headers of each window and the bookkeeping of truncated documents.
#include "raw/document_tracker.h"

#include <algorithm>

namespace sm::raw {

// Clearing zipEnds_ keeps end positions found in one scan from being used in the next.
void DocumentTracker::Reset() {
  nextSector_ = 0;
  pending_.reset();
  zipEnds_ = {};
}

// Needs pending_ set. The length is clipped to end: pending start 1000, length 5000, end 3048
// gives 2048. A result of zero is dropped.
void DocumentTracker::ClosePending(uint64_t end, std::vector<ClosedDocument>* closed) {
  ClosedDocument doc = *pending_;
  pending_.reset();
  doc.length = std::min(doc.length, end - doc.start);
  if (doc.length > 0) closed->push_back(doc);
}

void DocumentTracker::ProcessWindow(std::span<const uint8_t> window, uint64_t windowStart, ByteSource& source,
                                    std::vector<ClosedDocument>* closed) {
  // Rounded down, so a partial last sector never opens a document.
  const uint64_t sourceSectors = source.size() / kSectorBytes;
  for (const FoundHeader& header : FindHeaders(window, windowStart, nextSector_)) {
    if (header.sector < nextSector_) continue;  // inside a document closed earlier in this window
    if (header.sector >= sourceSectors) break;  // the last window reads past the range
    const uint64_t start = header.sector * kSectorBytes;
    // A pending document that ends at or before this header closes at its full length, even when
    // this header then fails its checks.
    if (pending_ && pending_->start + pending_->length <= start) ClosePending(start, closed);
    const DocumentExtent extent = MeasureDocument(source, start, header.family, &zipEnds_);
    if (extent.status == ExtentStatus::NotADocument) continue;
    // A sound header ends a truncated document before it: what follows is another document.
    if (pending_) ClosePending(start, closed);
    // Cannot underflow: start lies below sourceSectors sectors, hence below size().
    const uint64_t available = source.size() - start;
    switch (extent.status) {
      case ExtentStatus::Complete:
        closed->push_back({start, extent.length, extent.kind, false});
        // The end is rounded up to a sector: start 4096, length 1000 ends at 5096, so the search
        // resumes at sector 10 (byte 5120).
        nextSector_ = (start + extent.length + kSectorBytes - 1) / kSectorBytes;
        break;
      case ExtentStatus::Foreign:
        // Skipped like a complete document but never appended.
        nextSector_ = (start + extent.length + kSectorBytes - 1) / kSectorBytes;
        break;
      case ExtentStatus::Truncated: {
        // An unknown length becomes the 64 MiB cap, then is clipped to the bytes left in the
        // source.
        const uint64_t known = extent.length > 0 ? extent.length : kMaxUnknownPartialBytes;
        pending_ = ClosedDocument{start, std::min(known, available), extent.kind, true};
        // The search goes on one sector later, inside the truncated document.
        nextSector_ = header.sector + 1;
        break;
      }
      case ExtentStatus::NotADocument:
        break;
    }
  }
  // Counts only whole sectors of the window. A pending document that reaches past this point stays
  // pending into the next window.
  const uint64_t windowEnd = (windowStart + window.size() / kSectorBytes) * kSectorBytes;
  if (pending_ && pending_->start + pending_->length <= windowEnd) ClosePending(windowEnd, closed);
}

// The clip to source.size() leaves the pending length unchanged, since it was already limited to
// the bytes available.
void DocumentTracker::Finish(ByteSource& source, std::vector<ClosedDocument>* closed) {
  if (pending_) ClosePending(source.size(), closed);
}

}  // namespace sm::raw
