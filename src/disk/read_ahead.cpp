// read_ahead.cpp --- the read-ahead thread of sequential scans.
#include "disk/read_ahead.h"

namespace sm {

ReadAhead::ReadAhead(SectorReader& reader, uint32_t maxSectors)
    : reader_(reader), maxSectors_(maxSectors), buffer_(size_t{maxSectors} * kSectorSize) {
  // The worker starts last, after buffer_ is sized, and waits in Work until a stretch is pending.
  worker_ = std::thread([this] { Work(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so the worker's wait sees it; a stretch being read is finished before the
    // join returns.
    quit_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void ReadAhead::Start(uint64_t first, uint32_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // One stretch at a time: the one being read is finished first (the buffer is the worker's until then).
  changed_.wait(lock, [this] { return !pending_; });
  // A count of 0 or above maxSectors_ reads nothing, so the next Take misses.
  if (count == 0 || count > maxSectors_) {
    asked_ = false;
    return;
  }
  first_ = first;
  count_ = count;
  asked_ = true;
  pending_ = true;
  whole_ = false;
  lock.unlock();
  changed_.notify_all();
}

bool ReadAhead::Take(uint64_t first, uint32_t count, std::vector<uint8_t>& buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  // The caller's buffer must match buffer_'s size, so that after the swap buffer_ still holds
  // maxSectors sectors for the next stretch.
  const bool hit = asked_ && first_ == first && count_ == count && whole_ && buffer.size() == buffer_.size();
  // Cleared on a hit and on a miss, so a stretch is handed over at most once.
  asked_ = false;
  if (!hit) {
    ++missed_;
    return false;
  }
  buffer.swap(buffer_);
  ++taken_;
  return true;
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) return;
    const uint64_t first = first_;
    const uint32_t count = count_;
    // Unlocked while reading; Start and Take wait for pending_ to clear before touching buffer_ or
    // the stretch.
    lock.unlock();
    const bool whole = reader_.ReadQuietly(first, count, buffer_.data());
    lock.lock();
    whole_ = whole;
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace sm
