// carved_file.cpp --- re-typing by fixed-offset strings and the chunked writing of one carved document.
#include "raw/carved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "disk/sector_reader.h"
#include "platform/invoking_user.h"

namespace sm::raw {
namespace {

const CarvePattern& Excel50Header() { return CarveSignatures()[4].header; }

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Opens `path` for writing, replacing a file of that name. A symbolic link is removed first, so what is written
// always lands in the destination folder itself.
int CreateReplacing(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) GiveToInvokingUser(path, fd);  // run with administrator rights, a file in the user's home is theirs
  return fd;
}

// Reads `count` sectors at `first` into `buffer`, zeros where the disk could not be read.
void ReadChunk(size_t disk, uint64_t first, uint32_t count, uint8_t* buffer) {
  std::memset(buffer, 0, size_t{count} * kSectorBytes);
  ReadDiskSectors(disk, first, count, buffer);
}

}  // namespace

uint8_t RetypeFromLeadingBytes(std::span<const uint8_t> leading, uint8_t type) {
  if (Excel50Header().MatchesAt(leading, 2080)) return static_cast<uint8_t>(RawFileType::Xls);
  if (ExcelNamePattern().MatchesAt(leading, 4768)) return static_cast<uint8_t>(RawFileType::Xls);
  if (PowerPointStreamPattern().MatchesAt(leading, 1152)) return static_cast<uint8_t>(RawFileType::Ppt);
  return type;
}

std::optional<uint8_t> RefineOleType(size_t disk, uint8_t type, uint64_t start, uint64_t end) {
  if (start > end || type > 6) return std::nullopt;
  std::vector<uint8_t> leading(kRetypeBytes);
  ReadChunk(disk, start, kRetypeBytes / kSectorBytes, leading.data());
  return RetypeFromLeadingBytes(leading, type);
}

std::string CarvedFileName(RawFileType type, uint64_t sequence) {
  const RawFileTypeInfo& info = FileTypeInfo(type);
  return std::string(info.stem) + std::to_string(sequence) + std::string(info.extension);
}

bool FlushDestination(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

std::optional<CarvedFile> WriteDocumentSectors(size_t disk, uint64_t start, uint64_t end, bool capped,
                                               const std::string& path, const std::atomic<bool>* stop) {
  const int fd = CreateReplacing(path);
  if (fd < 0) return std::nullopt;
  CarvedFile file;
  file.path = path;
  std::vector<uint8_t> chunk(size_t{kChunkSectors} * kSectorBytes);
  const uint64_t length = end - start;
  auto writeChunk = [&](uint64_t first, uint32_t sectors) {
    ReadChunk(disk, first, sectors, chunk.data());
    const size_t bytes = size_t{sectors} * kSectorBytes;
    if (!WriteAll(fd, chunk.data(), bytes)) return false;
    file.bytes += bytes;
    return true;
  };
  // A short document is written as one full chunk: the bytes after its end are the disk's own, not leftovers.
  bool ok = writeChunk(start, kChunkSectors);
  if (ok && length > kChunkSectors) {
    uint64_t position = start + kChunkSectors;
    uint32_t previous = kChunkSectors;
    uint64_t afterFirst = 0;
    while (position <= end) {
      if (stop && stop->load()) {
        ok = false;
        break;
      }
      // Reaching `end` exactly, the chunk keeps the previous length: the file always ends with sector `end`
      // followed by the sectors that length brings.
      const uint32_t sectors =
          position == end ? previous : static_cast<uint32_t>(std::min<uint64_t>(kChunkSectors, end - position));
      const uint64_t bytes = uint64_t{sectors} * kSectorBytes;
      if (capped && afterFirst + bytes > kCappedBytesAfterFirstChunk) break;
      if (!writeChunk(position, sectors)) {
        ok = false;
        break;
      }
      afterFirst += bytes;
      position += sectors;
      previous = sectors;
    }
  }
  if (::close(fd) != 0) ok = false;
  file.complete = ok;
  return file;
}

}  // namespace sm::raw
