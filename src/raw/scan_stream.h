// scan_stream.h --- the stretch of disk just ahead of the raw scan, read in large chunks on a thread of its own.
//
// The scan moves forward through its range, and almost everything it reads lies a little ahead of it: the
// next window, the rest of a document whose header it has just met (measured, then written out). A reader
// thread keeps the next few chunks of the range in memory, so that the windows, the measuring and the writing
// all use one read of each byte, and reading overlaps the work on what was read before.
//
// Each chunk is read with one quiet request (SectorReader::ReadQuietly: no bad-sector policy, nothing
// counted). A chunk that cannot be read whole is not served at all: whoever needs its bytes reads them as
// before, through the policy, on the scan's own thread, so a failing disk is read and asked about exactly as
// without the stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "disk/sector_reader.h"
#include "raw/byte_source.h"

namespace sm::raw {

class ScanStream {
 public:
  // Serves sectors [first, end) of `reader` in chunks of `chunkSectors`, at most `chunkCount` of them in memory.
  ScanStream(SectorReader& reader, uint64_t first, uint64_t end, uint32_t chunkSectors, size_t chunkCount);
  ~ScanStream();
  ScanStream(const ScanStream&) = delete;
  ScanStream& operator=(const ScanStream&) = delete;

  // The bytes from absolute byte `offset` up to the end of its chunk (at most `maxBytes`), when that chunk lies
  // within reach (from the position given to Advance, chunkCount chunks on) and was read whole; it is waited for
  // when it is still being read. Empty otherwise. The bytes stay valid until Advance moves past their chunk.
  std::span<const uint8_t> BytesAt(uint64_t offset, uint64_t maxBytes);

  // Copies sectors [sector, sector + count) into `out` when all of them can be served (BytesAt); false, with
  // `out` unspecified, otherwise.
  bool CopySectors(uint64_t sector, uint32_t count, uint8_t* out);

  // Nothing below `sector` is asked for any more: its chunks are reused for the stretch beyond, and chunks that
  // the scan skipped over are never read.
  void Advance(uint64_t sector);

  // Chunks read whole, and chunks that could not be (for tests and benchmarks).
  uint64_t chunksRead() const;
  uint64_t chunksFailed() const;

 private:
  enum class SlotState : uint8_t { Empty, Reading, Whole, Failed };
  struct Slot {
    uint64_t chunk = UINT64_MAX;
    SlotState state = SlotState::Empty;
    std::unique_ptr<uint8_t[]> bytes;
  };

  void Work();
  uint64_t ChunkFirst(uint64_t chunk) const { return first_ + chunk * chunkSectors_; }
  uint32_t ChunkLength(uint64_t chunk) const;

  SectorReader& reader_;
  const uint64_t first_, end_;
  const uint32_t chunkSectors_;
  const uint64_t chunkTotal_;
  std::vector<Slot> slots_;  // chunk c lives in slot c % slots_.size()
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t base_ = 0;      // the first chunk still wanted
  uint64_t nextRead_ = 0;  // the next chunk the reader thread reads
  bool quit_ = false;
  uint64_t chunksRead_ = 0, chunksFailed_ = 0;
  std::thread worker_;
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
