// carved_file.h --- re-typing a delimited document and writing it out as DOC7.DOC, ZIP12.ZIP, ...
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disk/sector_reader.h"
#include "raw/carve_signatures.h"

namespace sm::raw {

// Bytes read at a document's start to re-type it.
inline constexpr size_t kRetypeBytes = 10 * kSectorBytes;

// The type the first 5,120 bytes of a document say: "Microsoft Excel 5.0" at byte 2080 or "Microsoft Excel" at
// byte 4768 make it XLS (1); else "PowerPoint Document" (UTF-16) at byte 1152 makes it PPT (2); else `type`.
uint8_t RetypeFromLeadingBytes(std::span<const uint8_t> leading, uint8_t type);

// Refuses (nullopt) a document whose start lies after its end or whose type code is above 6; otherwise reads
// the first 10 sectors at `start` of disk `disk` and returns the type they say.
std::optional<uint8_t> RefineOleType(SectorReader* disk, uint8_t type, uint64_t start, uint64_t end);

// DOC, XLS and PPT files stop growing once the chunks after the first would pass 5 MiB, so they hold at most
// 5,253,120 bytes; ZIP files are written whole.
inline constexpr uint64_t kCappedBytesAfterFirstChunk = 5 * 1024 * 1024;
inline constexpr uint32_t kChunkSectors = 20;

// What one written document added to the totals.
struct CarvedFile {
  std::string path;
  RawFileType type = RawFileType::Doc;
  uint64_t bytes = 0;
  bool complete = true;  // false when a write failed or the scan was stopped part way
};

// Puts everything written into `folder` on its disk (the carved files are written through once per scan, not
// once per file: a sync per file would make a scan of many small documents wait on the disk most of its time).
bool FlushDestination(const std::string& folder);

// "DOC7.DOC": the type's stem, the sequence number, the type's extension.
std::string CarvedFileName(RawFileType type, uint64_t sequence);

// Writes sectors start..end of disk `disk` as file `path` (any file of that name is replaced; a symbolic link
// of that name is replaced by the file, never followed). With L = end - start sectors: L <= 20 writes the 20
// sectors from start; otherwise 20-sector chunks from start, the last chunk before `end` cut short so that a
// chunk ends at `end`, and one more chunk of the same length after it: the file holds L + r sectors, r = L mod
// 20 (20 when L is a multiple of 20). `capped` applies the 5 MiB rule. Unreadable sectors are written as zeros.
// nullopt when the file cannot be created; `stop` is looked at between chunks.
std::optional<CarvedFile> WriteDocumentSectors(SectorReader* disk, uint64_t start, uint64_t end, bool capped,
                                               const std::string& path, const std::atomic<bool>* stop);

}  // namespace sm::raw
