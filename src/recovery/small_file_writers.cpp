// small_file_writers.cpp --- the writer threads, their queue, and the writing of one small file.
#include "recovery/small_file_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/invoking_user.h"
#include "recovery/block_copier.h"

namespace sm::recovery {

SmallFileBatch::~SmallFileBatch() {
  if (folderFd >= 0) ::close(folderFd);
}

unsigned SmallFileWriters::WritersFor(unsigned processors) { return processors < 2 ? 0 : std::min(processors, 4u); }

SmallFileWriters::SmallFileWriters(const ext2::OpenVolume& volume, unsigned threads) : volume_(volume) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

SmallFileWriters::~SmallFileWriters() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void SmallFileWriters::Submit(std::unique_ptr<SmallFileBatch> batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  slots_.push_back({std::move(batch), false, false});
  lock.unlock();
  work_.notify_one();
}

std::unique_ptr<SmallFileBatch> SmallFileWriters::TakeOldest(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (slots_.empty()) return nullptr;
  if (wait) finished_.wait(lock, [this] { return slots_.front().done; });
  if (!slots_.front().done) return nullptr;
  std::unique_ptr<SmallFileBatch> batch = std::move(slots_.front().batch);
  slots_.pop_front();
  return batch;
}

size_t SmallFileWriters::inFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_.size();
}

void SmallFileWriters::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    auto next = slots_.end();
    work_.wait(lock, [&] {
      next = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.taken; });
      return quit_ || next != slots_.end();
    });
    if (quit_) return;
    next->taken = true;
    SmallFileBatch* batch = next->batch.get();  // the deque's other ends move, this element stays
    lock.unlock();
    for (SmallFile& file : batch->files) Write(batch->folderFd, file);
    lock.lock();
    // Slots are only removed from the front, after they are done, so `batch` still has its slot.
    for (Slot& slot : slots_)
      if (slot.batch.get() == batch) slot.done = true;
    finished_.notify_all();
  }
}

void SmallFileWriters::Write(int folderFd, SmallFile& file) const {
  const std::string& made = file.tempName.empty() ? file.name : file.tempName;
  const int fd = ::openat(folderFd, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    file.outcome = SmallFile::Outcome::Failed;
    file.error = errno;
    return;
  }
  GiveToInvokingUser(file.fullPath, fd);  // a new file in the user's home is the user's
  std::vector<uint8_t> unused;            // the kernel copies every byte, or nothing is kept
  const BlockCopyResult copied =
      CopyBlocksToFile(volume_, file.blocks, file.size, fd, unused, nullptr, nullptr, BlockCopyMode::KernelOnly);
  bool whole = !copied.kernelRefused && copied.writeError == 0;
  if (whole) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(file.mtime), 0}};
    ::futimens(fd, times);
  }
  if (::close(fd) != 0) whole = false;
  if (whole && !file.tempName.empty() &&
      ::renameat2(folderFd, file.tempName.c_str(), folderFd, file.name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      // Something took the name meanwhile: it keeps it.
      file.error = errno;
      ::unlinkat(folderFd, file.tempName.c_str(), 0);
      file.outcome = SmallFile::Outcome::Failed;
      return;
    }
    whole = false;  // a file system that cannot rename without replacing: the run knows how to go on
  }
  if (whole) {
    file.outcome = SmallFile::Outcome::Written;
    file.written = copied.written;
    return;
  }
  // Whatever went wrong is found out again, and reported, when the run writes the file itself.
  ::unlinkat(folderFd, made.c_str(), 0);
  file.outcome = SmallFile::Outcome::LeftToTheRun;
}

}  // namespace sm::recovery
