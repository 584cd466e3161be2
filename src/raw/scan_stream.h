// scan_stream.h --- the stretch of disk just ahead of the raw scan, read in large chunks.
//
// The scan moves forward through its range, and almost everything it reads lies a little ahead of it: the
// next window, the rest of a document whose header it has just met (measured, then written out). The stream
// keeps the chunks of that stretch in memory, so that the windows, the measuring and the writing all use one
// read of each byte.
//
// Chunks are read on the scan's own thread when first asked for, with the source told that the reads go in
// order: the kernel then reads a disk that is not in the page cache ahead of the scan on its own, and a cached
// image costs one copy into a chunk that is still in the processor's cache when it is searched. A thread of our
// own reading ahead cost a tenth of the speed on a cached image (two hand-overs per chunk, every byte crossing
// between processors); asking the kernel to fetch the whole reach ahead (POSIX_FADV_WILLNEED per chunk) cost
// as much on a cached image and gained nothing measurable on a slow one.
//
// Each chunk is read with one quiet request (SectorReader::ReadQuietly: no bad-sector policy, nothing
// counted). A chunk that cannot be read whole is not served at all: whoever needs its bytes reads them as
// before, through the policy, so a failing disk is read and asked about exactly as without the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "disk/sector_reader.h"
#include "raw/byte_source.h"

namespace sm::raw {

class ScanStream {
 public:
  // Serves sectors [first, end) of `reader` in chunks of `chunkSectors`, at most `chunkCount` of them in memory.
  ScanStream(SectorReader& reader, uint64_t first, uint64_t end, uint32_t chunkSectors, size_t chunkCount);
  ScanStream(const ScanStream&) = delete;
  ScanStream& operator=(const ScanStream&) = delete;

  // The bytes from absolute byte `offset` up to the end of its chunk (at most `maxBytes`), when that chunk lies
  // within reach (from the position given to Advance, chunkCount chunks on) and was read whole; it is read now
  // when it was not read before. Empty otherwise. The bytes stay valid until Advance moves past their chunk.
  std::span<const uint8_t> BytesAt(uint64_t offset, uint64_t maxBytes);

  // Nothing below `sector` is asked for any more: its chunks are reused for the stretch beyond, and chunks that
  // the scan skipped over are never read.
  void Advance(uint64_t sector);

  // Chunks read whole, and chunks that could not be (for tests and benchmarks).
  uint64_t chunksRead() const { return chunksRead_; }
  uint64_t chunksFailed() const { return chunksFailed_; }

 private:
  struct Slot {
    uint64_t chunk = UINT64_MAX;
    uint64_t loaded = 0;  // when it was loaded (a count of loads)
    bool whole = false;
    std::unique_ptr<uint8_t[]> bytes;
  };

  // Whether `chunk` lies within reach: from the position given to Advance, chunkCount chunks on.
  bool InReach(uint64_t chunk) const { return chunk >= base_ && chunk - base_ < slots_.size(); }
  // Reads `chunk` into a slot no chunk within reach holds.
  Slot& Load(uint64_t chunk);
  uint64_t ChunkFirst(uint64_t chunk) const { return first_ + chunk * chunkSectors_; }
  uint32_t ChunkLength(uint64_t chunk) const;

  SectorReader& reader_;
  const uint64_t first_, end_;
  const uint32_t chunkSectors_;
  const uint64_t chunkTotal_;
  std::vector<Slot> slots_;
  InOrderReads inOrder_;
  uint64_t base_ = 0;      // the first chunk still wanted
  uint64_t loads_ = 0;
  uint64_t chunksRead_ = 0, chunksFailed_ = 0;
};

// The scanned range as the document parsers and the writer see it: bytes the stream holds come from memory,
// everything else (behind the scan, beyond the stream's reach, chunks that failed) from the sector cache.
class ScanByteSource : public ByteSource {
 public:
  // `stream` may be null: then every byte comes from the cache.
  ScanByteSource(ScanStream* stream, CachedSectorSource::SectorReader readSectors, uint64_t sizeBytes);
  uint64_t size() const override { return cache_.size(); }
  bool Read(uint64_t offset, std::span<uint8_t> out) override;
  bool Visit(uint64_t offset, uint64_t length, const Visitor& visit) override;
  // See ScanStream::Advance.
  void Advance(uint64_t sector);

 private:
  // The stream's bytes from `offset` (at most maxBytes); empty when the cache must serve them.
  std::span<const uint8_t> Streamed(uint64_t offset, uint64_t maxBytes);

  ScanStream* stream_;
  CachedSectorSource cache_;
  // The chunk served last: most reads fall in it, and they need not ask the stream (and its lock) again.
  uint64_t residentFrom_ = 0, residentTo_ = 0;
  const uint8_t* resident_ = nullptr;
};

}  // namespace sm::raw
