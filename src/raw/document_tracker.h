// document_tracker.h --- which documents the windows of a scan hold, each measured from its own structures.
//
// Every signature at a sector start is checked by its family's parser. A document whose extent is known is
// closed at once, and the search goes on after its end: signatures inside it (embedded objects, stored
// members) belong to it. A truncated document stays pending until the next sound header or the end of what is
// known of it, and the search goes on inside it, since its extent cannot be trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "raw/byte_source.h"
#include "raw/document_extent.h"
#include "raw/window_search.h"

namespace sm::raw {

// A delimited document: `length` bytes from byte `start`.
struct ClosedDocument {
  uint64_t start = 0;
  uint64_t length = 0;
  DocumentKind kind;
  bool truncated = false;  // cut short: written apart, never counted as whole
  bool operator==(const ClosedDocument&) const = default;
};

// How far a truncated document whose structures say nothing about its length is written: up to the next
// document, but no further than this.
inline constexpr uint64_t kMaxUnknownPartialBytes = uint64_t{64} << 20;

class DocumentTracker {
 public:
  // Forgets any pending document (start and end of a scan).
  void Reset();

  // Works through one window (window.size() bytes from absolute sector windowStart; `source` reads past it)
  // and appends the documents it closes, in disk order.
  void ProcessWindow(std::span<const uint8_t> window, uint64_t windowStart, ByteSource& source,
                     std::vector<ClosedDocument>* closed);

  // The end of the range: a pending truncated document is closed where what is known of it ends.
  void Finish(ByteSource& source, std::vector<ClosedDocument>* closed);

  // The first sector whose signature still matters: the end of the last document closed.
  uint64_t nextSector() const { return nextSector_; }

 private:
  void ClosePending(uint64_t end, std::vector<ClosedDocument>* closed);

  uint64_t nextSector_ = 0;
  std::optional<ClosedDocument> pending_;  // a truncated document; its length is its furthest possible end
  ZipEndIndex zipEnds_;
};

}  // namespace sm::raw
