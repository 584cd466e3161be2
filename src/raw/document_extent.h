// document_extent.h --- how long a document is and what it is, measured from its own structures.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "raw/byte_source.h"
#include "raw/carve_signatures.h"

namespace sm::raw {

enum class ExtentStatus : uint8_t {
  NotADocument,  // the header failed its checks: a signature met by chance, or a broken header
  Complete,      // the document lies wholly inside the source: `length` is its exact length
  Foreign,       // a complete document of a kind that is not written (an OLE2 file that is neither Word, Excel
                 // nor PowerPoint): its extent is passed over all the same
  Truncated,     // the header is sound but the document runs past the source or its structures are cut off;
                 // `length` is as far as it is known to reach (0 when nothing says)
};

struct DocumentExtent {
  ExtentStatus status = ExtentStatus::NotADocument;
  uint64_t length = 0;
  DocumentKind kind;
  std::string_view reason;  // why the header was refused or the document is truncated
};

inline DocumentExtent Refused(std::string_view reason) { return {ExtentStatus::NotADocument, 0, {}, reason}; }
inline DocumentExtent Cut(DocumentKind kind, uint64_t length, std::string_view reason) {
  return {ExtentStatus::Truncated, length, kind, reason};
}
inline DocumentExtent Whole(DocumentKind kind, uint64_t length) { return {ExtentStatus::Complete, length, kind, {}}; }

// Positions of ZIP end-record signatures already found from `from` up to `to`, so that an archive beginning in
// a stretch already searched (a member header of a cut archive, an archive stored in an archive) does not
// search it again: without it, every member of a cut archive would read on to the end of the range.
struct ZipEndIndex {
  uint64_t from = 0, to = 0;
  std::vector<uint64_t> ends;  // ascending, all below `to`
};

// The family's parsers, each for a document whose header stands at byte `start` of `source`.
DocumentExtent MeasureOle2(ByteSource& source, uint64_t start);
DocumentExtent MeasureZip(ByteSource& source, uint64_t start, ZipEndIndex* index = nullptr);
DocumentExtent MeasureJpeg(ByteSource& source, uint64_t start);
DocumentExtent MeasurePng(ByteSource& source, uint64_t start);
DocumentExtent MeasurePdf(ByteSource& source, uint64_t start);

DocumentExtent MeasureDocument(ByteSource& source, uint64_t start, DocumentFamily family,
                               ZipEndIndex* zipEnds = nullptr);

// The checks of a ZIP local-file header that opens an archive, without looking for its end.
bool ZipHeaderPasses(ByteSource& source, uint64_t start);

// True when a header of `family` at `start` passes the family's header checks (no extent is measured). The PDF
// search uses it to stop at the next document.
bool HeaderPasses(ByteSource& source, uint64_t start, DocumentFamily family);

}  // namespace sm::raw
