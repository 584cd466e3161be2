// small_file_writers.h --- small files of a save run written on threads of their own, reported in order.
//
// Writing many small files is almost all work in the kernel (making each file, copying its bytes, setting its
// time), and that work runs in parallel across folders. The save run decides everything about a file on its own
// thread (its name, its folder, its blocks, whether it may go straight under its name) and hands the writing of
// the plain cases here, in batches of one folder's files. Nothing here asks the user or reports anything: the run
// takes the batches back in the order it gave them and reports each file then, so the log, the counts and the
// questions come in the same order as when every file is written on the run's own thread.
//
// A writer uses only what cannot ask a question: the kernel's copy from an image file (SectorReader::
// CopyQuietly). When that cannot serve a file (a device, a bad sector, a failed write), the writer removes what
// it made and the file comes back marked for the run to write itself, through the bad-sector policy and its
// questions, when its turn to be reported comes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/ext2_volume.h"

namespace sm::recovery {

// One file for a writer: made under `name` in the batch's folder (which this run made, so nothing stands there),
// filled from `blocks` up to `size`, given `mtime`. With a `tempName`, the file is made under it and renamed to
// `name` once whole, never over anything that stands there by then.
struct SmallFile {
  std::string name;
  std::string tempName;
  std::string fullPath;  // as the run reports it (the file is handed to the invoking user only inside its home)
  ext2::BlockList blocks;
  uint64_t size = 0;
  uint32_t mtime = 0;
  // Filled by the writer.
  // Failed: the file could not be made or put in place (`error`); nothing of it is left.
  enum class Outcome : uint8_t { Pending, Written, Failed, LeftToTheRun } outcome = Outcome::Pending;
  int error = 0;
  uint64_t written = 0;  // bytes of the file produced (holes included): less than `size` when the blocks end first
};

// Files of one folder, in the order the run met them.
struct SmallFileBatch {
  int folderFd = -1;  // a descriptor of the batch's own, closed when the batch is done
  std::vector<SmallFile> files;
  SmallFileBatch() = default;
  SmallFileBatch(const SmallFileBatch&) = delete;
  SmallFileBatch& operator=(const SmallFileBatch&) = delete;
  ~SmallFileBatch();
};

class SmallFileWriters {
 public:
  // `threads` writers over `volume` (whose reader must outlive this object).
  SmallFileWriters(const ext2::OpenVolume& volume, unsigned threads);
  ~SmallFileWriters();
  SmallFileWriters(const SmallFileWriters&) = delete;
  SmallFileWriters& operator=(const SmallFileWriters&) = delete;

  // Hands a batch over.
  void Submit(std::unique_ptr<SmallFileBatch> batch);
  // The oldest batch not yet taken back, once written; null when none is given. With `wait` false, null also
  // when it is still being written.
  std::unique_ptr<SmallFileBatch> TakeOldest(bool wait);
  // Batches given and not yet taken back. The run keeps it at kMaxInFlight at most, which bounds what a stop
  // still lets finish.
  size_t inFlight() const;

  // How many writers a machine with `processors` processors gets: none below two (the run writes every file
  // itself), else one per processor up to four.
  static unsigned WritersFor(unsigned processors);

  // The largest file handed over, and when a batch is full. They bound what a stop still lets finish: at most
  // kMaxInFlight batches of kBatchBytes and one more file each.
  static constexpr uint64_t kFileBytes = 8 << 20;
  static constexpr size_t kMaxInFlight = 8;
  static constexpr size_t kBatchFiles = 32;
  static constexpr uint64_t kBatchBytes = 8 << 20;

 private:
  struct Slot {
    std::unique_ptr<SmallFileBatch> batch;
    bool taken = false;  // a writer is on it
    bool done = false;
  };
  void Work();
  void Write(int folderFd, SmallFile& file) const;

  const ext2::OpenVolume& volume_;
  mutable std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<Slot> slots_;  // oldest first
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sm::recovery
