// carved_file.cpp --- the writing of one carved document.
#include "raw/carved_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/invoking_user.h"

namespace sm::raw {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Creates `path` afresh for writing: whatever has that name (a file, a symbolic link) is removed first, so
// the file is always a new one in the destination folder itself and no link is ever followed.
int CreateFresh(const std::string& path) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) GiveToInvokingUser(path, fd);  // run with administrator rights, a file in the user's home is theirs
  return fd;
}

}  // namespace

std::string CarvedFileName(DocumentKind kind, uint64_t sequence) {
  return std::string(KindStem(kind)) + std::to_string(sequence) + std::string(KindExtension(kind));
}

bool FlushDestination(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

CarvedFile WriteDocumentBytes(ByteSource& source, uint64_t start, uint64_t length, bool truncated,
                              const std::string& path, const std::atomic<bool>* stop) {
  CarvedFile file;
  file.path = truncated ? path + std::string(kPartialSuffix) : path;
  file.outcome = truncated ? CarveOutcome::Partial : CarveOutcome::Whole;
  // The bytes go to a temporary name first and get the file's own name once all of them are written: a file
  // of the document's name is always a whole one, even when the program is ended half way.
  const std::string writing = file.path + std::string(kWritingSuffix);
  auto fail = [&](int fd) {
    file.error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(writing.c_str());
    file.outcome = CarveOutcome::Failed;
    file.bytes = 0;
    return file;
  };
  const int fd = CreateFresh(writing);
  if (fd < 0) return fail(-1);
  bool stopped = false, writeFailed = false;
  // The bytes go from the source's own buffers to the file; `stop` is looked at between pieces.
  const bool inRange = source.Visit(start, length, [&](uint64_t, std::span<const uint8_t> piece) {
    if (stop && stop->load()) {
      stopped = true;
      return false;
    }
    if (!WriteAll(fd, piece.data(), piece.size())) {
      writeFailed = true;
      return false;
    }
    file.bytes += piece.size();
    return true;
  });
  if (writeFailed) return fail(fd);
  if (!inRange) {
    errno = EIO;
    return fail(fd);
  }
  if (::close(fd) != 0) return fail(-1);
  if (stopped && !truncated) {
    file.path = path + std::string(kPartialSuffix);
    file.outcome = CarveOutcome::Partial;
  }
  // rename replaces a file (or a symbolic link) of that name in one step and never follows a link.
  if (::rename(writing.c_str(), file.path.c_str()) != 0) return fail(-1);
  return file;
}

}  // namespace sm::raw
