// document_extent.cpp --- choosing the parser of a header's family, and the header checks on their own.
#include "raw/document_extent.h"

#include <cstring>
#include <vector>

#include "raw/ole2_header.h"

namespace sm::raw {

// Only the ZIP parser takes zipEnds; the caller keeps that index across calls, and the other
// families measure from the source alone.
DocumentExtent MeasureDocument(ByteSource& source, uint64_t start, DocumentFamily family, ZipEndIndex* zipEnds) {
  switch (family) {
    case DocumentFamily::Ole2:
      return MeasureOle2(source, start);
    case DocumentFamily::Zip:
      return MeasureZip(source, start, zipEnds);
    case DocumentFamily::Jpeg:
      return MeasureJpeg(source, start);
    case DocumentFamily::Png:
      return MeasurePng(source, start);
    case DocumentFamily::Pdf:
      return MeasurePdf(source, start);
  }
  return Refused("unknown family");
}

// Only the header bytes are read; a header too close to size() for its Read fails the check.
bool HeaderPasses(ByteSource& source, uint64_t start, DocumentFamily family) {
  switch (family) {
    case DocumentFamily::Ole2: {
      std::vector<uint8_t> header(kOle2HeaderBytes);
      Ole2Header decoded;
      return source.Read(start, header) && DecodeOle2Header(header, &decoded).empty();
    }
    case DocumentFamily::Zip:
      return ZipHeaderPasses(source, start);
    case DocumentFamily::Png: {
      uint8_t b[16];
      // Unlike MeasurePng, only the IHDR length and type are compared here, not its CRC.
      return source.Read(start, b) && std::memcmp(b + 8, "\0\0\0\x0DIHDR", 8) == 0;
    }
    case DocumentFamily::Pdf: {
      uint8_t b[8];
      // Eight bytes are read but seven examined: "%PDF-1.7" passes, "%PDF-x.y" fails.
      return source.Read(start, b) && std::memcmp(b, "%PDF-", 5) == 0 && b[5] >= '0' && b[5] <= '9' && b[6] == '.';
    }
    case DocumentFamily::Jpeg: {
      uint8_t b[6];
      // Bytes 4 and 5 are the first segment's big-endian length: 00 10 (16) passes, 00 01 fails.
      return source.Read(start, b) && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] >= 0xC0 &&
             (b[4] << 8 | b[5]) >= 2;
    }
  }
  return false;
}

}  // namespace sm::raw
