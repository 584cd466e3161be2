// sector_reader.h --- SectorReader: the one way the engine reads a disk, under the bad-sector policy.
//
// A run of 512-byte sectors, addressed by absolute sector number, is read into the caller's buffer. When the run
// cannot be read in one request it is read again in halves, down to single sectors, so that exactly the sectors
// that cannot be read are found; only then is the policy asked (once per run): Retry reads those sectors once
// more, Skip gives them up. Sectors given up, and sectors past the end of the disk, read as zeros. The reader
// counts the sectors it gave up, so that callers can say what was lost.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "disk/bad_sector_policy.h"
#include "disk/sector_source.h"

namespace sm {

// What became of one run.
struct RunReport {
  uint32_t unreadable = 0;  // sectors given up (zeros in the buffer)
  uint32_t pastEnd = 0;     // sectors past the end of the disk (zeros)
  bool cannotOpen = false;  // the disk could not be opened: nothing was read, nothing asked
  bool whole() const { return unreadable == 0 && pastEnd == 0 && !cannotOpen; }
};

// An inclusive range of sectors given up.
struct SectorRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

class SectorReader {
 public:
  SectorReader(SectorSource& source, BadSectorPolicy& policy) : source_(source), policy_(policy) {}

  // Reads `count` sectors from `first` into `buffer` (count × 512 bytes) as described above.
  RunReport ReadRun(uint64_t first, uint32_t count, uint8_t* buffer);
  // True only when every sector of the run was read.
  bool Read(uint64_t first, uint32_t count, uint8_t* buffer) { return ReadRun(first, count, buffer).whole(); }

  // One request, no policy, nothing counted: true only when every sector was read. Scans that read large
  // stretches try this first and fall back to ReadRun on smaller runs.
  bool ReadQuietly(uint64_t first, uint32_t count, uint8_t* buffer);
  // Copies `bytes` bytes from sector `first` on into `fd` at `offset` inside the kernel, as ReadQuietly reads: no
  // policy, nothing counted; false when the source cannot or any part failed (see SectorSource::CopyToFile).
  bool CopyQuietly(uint64_t first, uint64_t bytes, int fd, uint64_t offset) {
    return source_.CopyToFile(first, bytes, fd, offset);
  }

  // Sectors of the disk, or nullopt when it cannot be opened (or the route cannot tell).
  std::optional<uint64_t> SectorCount();
  // A hint that [first, first + count) will be read soon (see SectorSource::WillRead).
  void WillRead(uint64_t first, uint64_t count) { source_.WillRead(first, count); }
  // See SectorSource::ReadsInOrder.
  void ReadsInOrder(bool inOrder) { source_.ReadsInOrder(inOrder); }

  // Sectors given up so far, and the first ranges of them (at most kMaxRangesKept, merged when adjacent).
  uint64_t SkippedSectors() const { return skipped_.load(); }
  std::vector<SectorRange> SkippedRanges() const;
  static constexpr size_t kMaxRangesKept = 1000;

  BadSectorPolicy& policy() { return policy_; }
  SectorSource& source() { return source_; }

 private:
  // Reads [first, first + count) inside the disk, splitting failed requests; appends unreadable sectors to `bad`.
  void ReadSplitting(uint64_t first, uint32_t count, uint8_t* buffer, std::vector<uint64_t>& bad);
  void NoteSkipped(uint64_t sector);

  SectorSource& source_;
  BadSectorPolicy& policy_;
  std::atomic<uint64_t> skipped_{0};
  mutable std::mutex rangesMutex_;
  std::vector<SectorRange> ranges_;
};

// Tells the reader's source that the reads go in order while it lives.
class InOrderReads {
 public:
  explicit InOrderReads(SectorReader& reader) : reader_(reader) { reader_.ReadsInOrder(true); }
  ~InOrderReads() { reader_.ReadsInOrder(false); }
  InOrderReads(const InOrderReads&) = delete;
  InOrderReads& operator=(const InOrderReads&) = delete;

 private:
  SectorReader& reader_;
};

}  // namespace sm
