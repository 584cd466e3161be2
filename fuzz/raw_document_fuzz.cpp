// raw_document_fuzz.cpp --- libFuzzer target: any bytes as the start of a carved document of each family (OLE2
// FAT and directory, ZIP end records and central directory, JPEG segments, PNG chunks, PDF end lines), and as a
// disk walked window by window by the document tracker.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "raw/document_extent.h"
#include "raw/document_tracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sm::raw;
  MemoryByteSource source({data, size});
  for (DocumentFamily family :
       {DocumentFamily::Ole2, DocumentFamily::Zip, DocumentFamily::Jpeg, DocumentFamily::Png, DocumentFamily::Pdf}) {
    const DocumentExtent e = MeasureDocument(source, 0, family);
    // What a parser says must fit what it was given.
    if (e.status == ExtentStatus::Complete && e.length > size) __builtin_trap();
    HeaderPasses(source, 0, family);
  }
  // The same bytes as a small disk, one window of whole sectors: every sector start is a possible header.
  std::vector<uint8_t> window((std::min(size, kWindowBytes) + kSectorBytes - 1) / kSectorBytes * kSectorBytes, 0);
  std::copy(data, data + std::min(size, window.size()), window.begin());
  DocumentTracker tracker;
  std::vector<ClosedDocument> closed;
  tracker.ProcessWindow(window, 0, source, &closed);
  tracker.Finish(source, &closed);
  for (const ClosedDocument& d : closed)
    if (d.start + d.length > size) __builtin_trap();
  return 0;
}
