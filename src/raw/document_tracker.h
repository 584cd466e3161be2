// document_tracker.h --- where documents begin and end, window after window.
//
// A header at a sector start opens a document; the marker rows close it. A document whose end is not in its
// window is carried into the following windows until a marker or the next document's header closes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "raw/window_search.h"

namespace sm::raw {

// A delimited document: sectors start..end (both inclusive) and its type code (0 DOC, 1 XLS, 2 PPT, 3 ZIP;
// RefineOleType may still change it).
struct ClosedDocument {
  uint64_t start = 0;
  uint64_t end = 0;
  uint8_t type = 0;
  bool operator==(const ClosedDocument&) const = default;
};

// The end of one document as the markers of one window decide it.
struct DocumentEnd {
  uint64_t sector = 0;
  uint8_t row = 0;  // the marker row that decided it
};

// What is known about the document being closed when its window's markers are weighed.
struct EndQuery {
  uint64_t windowStart = 0;
  bool carried = false;    // opened in an earlier window
  size_t headerIndex = 0;  // not carried: the document is headers[headerIndex]
  uint64_t lastEnd = 0;    // end of the last document closed; markers at or before it are ignored
  bool anyClosed = false;  // false while no document has been closed (then lastEnd means nothing)
};

// The marker rules for one document in one window. Each match of row m at byte c gives e = windowStart + c / 512:
// - ignored when e is not after the last end, or (a document opened in this window) when e is before its header;
// - a carried document ends before the window's first header when e lies after that header; a document opened
//   in this window ends before the next header when e lies after it; else the document ends at e;
// - of each row the last match counts. The end chosen is the smallest of rows 0-2 (lower row on a tie), else
//   row 3, 4 or 5 in that order. nullopt: no marker of this window closes the document.
std::optional<DocumentEnd> FindDocumentEnd(const std::vector<FoundHeader>& headers, const WindowMarkers& markers,
                                           const EndQuery& query);

class DocumentTracker {
 public:
  // Forgets any open document and the last end (start and end of a scan).
  void Reset();

  // Works through one window (window.size() bytes from absolute sector windowStart) and appends the documents
  // it closes, in the order they are closed.
  void ProcessWindow(std::span<const uint8_t> window, uint64_t windowStart, std::vector<ClosedDocument>* closed);

  bool documentOpen() const { return open_; }
  uint64_t openStart() const { return openStart_; }

 private:
  void Close(uint64_t start, uint64_t end, uint8_t type, std::vector<ClosedDocument>* closed);

  bool open_ = false;  // a document opened in an earlier window is still open
  uint64_t openStart_ = 0;
  uint8_t openHeaderRow_ = 0;
  bool anyClosed_ = false;
  uint64_t lastEnd_ = 0;
  std::vector<FoundHeader> headers_;
  WindowMarkers markers_;
};

}  // namespace sm::raw
