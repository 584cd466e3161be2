// carved_file.h --- writing one delimited document out as DOC7.DOC, DOCX12.DOCX, JPG3.JPG.partial, ...
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "raw/byte_source.h"
#include "raw/carve_signatures.h"

namespace sm::raw {

// Added to the name of a document that is cut short, and of one whose writing was stopped part way.
inline constexpr std::string_view kPartialSuffix = ".partial";
// Added to a file's name while it is being written.
inline constexpr std::string_view kWritingSuffix = ".writing";

enum class CarveOutcome : uint8_t {
  Whole,    // every byte of a complete document is in the file
  Partial,  // the document was truncated, or the scan was stopped while it was written: "<name>.partial"
  Failed,   // the file could not be created or written; nothing of it is left in the destination
};

struct CarvedFile {
  std::string path;
  DocumentKind kind;
  uint64_t bytes = 0;
  CarveOutcome outcome = CarveOutcome::Whole;
  std::string error;  // Failed: what the system said
};

// Puts everything written into `folder` on its disk (the carved files are written through once per scan, not
// once per file: a sync per file would make a scan of many small documents wait on the disk most of its time).
bool FlushDestination(const std::string& folder);

// "DOC7.DOC": the kind's stem, the sequence number, the kind's extension.
std::string CarvedFileName(DocumentKind kind, uint64_t sequence);

// Writes `length` bytes of `source` from byte `start` as file `path`, replacing a file of that name (a symbolic
// link of that name is replaced, never followed). The file is written under `path` + ".writing" and renamed when
// complete. `truncated` documents get the partial suffix. A write that fails removes what was written; a stop
// request (looked at between pieces) keeps it under the partial suffix.
CarvedFile WriteDocumentBytes(ByteSource& source, uint64_t start, uint64_t length, bool truncated,
                              const std::string& path, const std::atomic<bool>* stop);

}  // namespace sm::raw
