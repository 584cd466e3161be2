// read_ahead.h --- reads the next stretch of a sequential scan on a thread of its own while the scan works on the
// one before, so that parsing overlaps reading.
//
// The stretch is read with one quiet request (SectorReader::ReadQuietly: no bad-sector policy, nothing counted).
// When that request fails, or the scan asks for another stretch than the one read ahead, Take says so and the
// scan reads the stretch itself as it always has, under the policy and in order: a failed read still falls back
// exactly as before, and the policy's questions come from the scan's own thread only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "disk/sector_reader.h"

namespace sm {

class ReadAhead {
 public:
  // `maxSectors` bounds the stretches asked for.
  ReadAhead(SectorReader& reader, uint32_t maxSectors);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Begins reading [first, first + count) in the background; a stretch begun before and not taken is dropped.
  void Start(uint64_t first, uint32_t count);
  // When [first, first + count) is the stretch begun last and it was read whole, waits for it and hands it over
  // by swapping `buffer` (which must hold maxSectors × 512 bytes) with the read-ahead's own: true. False
  // otherwise, `buffer` untouched: the caller reads the stretch itself.
  bool Take(uint64_t first, uint32_t count, std::vector<uint8_t>& buffer);

  // Stretches taken from the read-ahead and stretches the caller had to read itself (for tests and benchmarks).
  uint64_t taken() const { return taken_; }
  uint64_t missed() const { return missed_; }

 private:
  void Work();

  SectorReader& reader_;
  const uint32_t maxSectors_;
  std::vector<uint8_t> buffer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The stretch asked for; `pending` while the worker has not finished it.
  uint64_t first_ = 0;
  uint32_t count_ = 0;
  bool asked_ = false;
  bool pending_ = false;
  bool whole_ = false;
  bool quit_ = false;
  uint64_t taken_ = 0;
  uint64_t missed_ = 0;
  std::thread worker_;
};

}  // namespace sm
