// block_copier.cpp --- run reads with a per-block fallback, and positioned writes that keep holes as holes.
#include "recovery/block_copier.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sm::recovery {
namespace {

// Writes all of [data, data + count) at `offset`, going on after short writes; 0 or the errno of the failure.
int WriteAll(int fd, const uint8_t* data, uint64_t count, uint64_t offset) {
  while (count > 0) {
    const ssize_t n =
        ::pwrite(fd, data, static_cast<size_t>(std::min<uint64_t>(count, 1u << 30)), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    count -= static_cast<uint64_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return 0;
}

}  // namespace

bool TryReadBlockRun(const ext2::OpenVolume& volume, uint64_t firstBlock, uint32_t blockCount, uint8_t* buffer) {
  if (!volume.reader) return false;
  const uint64_t sectors = uint64_t{blockCount} * volume.layout.sectorsPerBlock;
  return volume.reader->ReadQuietly(volume.BlockSector(firstBlock), static_cast<uint32_t>(sectors), buffer);
}

BlockCopyResult CopyBlocksToFile(const ext2::OpenVolume& volume, const ext2::BlockList& blocks, uint64_t size, int fd,
                                 std::vector<uint8_t>& buffer, const std::function<bool()>& keepGoing,
                                 const std::function<void(uint64_t bytes)>& afterChunk, BlockCopyMode mode) {
  BlockCopyResult result;
  uint64_t dataEnd = 0;  // where the last write ended
  const uint32_t blockSize = volume.blockSize();
  if (blockSize == 0) return result;
  const uint32_t runBlocks = std::max<uint32_t>(1, kRunReadBytes / blockSize);

  if (blocks.isInline()) {
    // The data is in the inode record: what it holds is written, a size beyond it leaves the file short.
    const std::vector<uint8_t>& data = blocks.inlineBytes();
    const uint64_t bytes = std::min<uint64_t>(size, data.size());
    if (keepGoing && !keepGoing()) {
      result.interrupted = true;
    } else if (const int error = WriteAll(fd, data.data(), bytes, 0)) {
      result.writeError = error;
    } else {
      result.written = bytes;
      if (afterChunk) afterChunk(bytes);
    }
    return result;
  }
  for (const ext2::BlockList::Run& run : blocks.runs()) {
    for (uint32_t done = 0; done < run.count && result.written < size;) {
      if (keepGoing && !keepGoing()) {
        result.interrupted = true;
        break;
      }
      const uint64_t remaining = size - result.written;
      if (run.firstBlock == 0) {
        // A hole: nothing to read or write, the file grows over it below.
        const uint64_t bytes = std::min<uint64_t>(uint64_t{run.count - done} * blockSize, remaining);
        result.written += bytes;
        done = run.count;
        if (afterChunk) afterChunk(bytes);
        continue;
      }
      const uint32_t count = std::min(run.count - done, runBlocks);
      const uint64_t first = uint64_t{run.firstBlock} + done;
      const uint64_t bytes = std::min<uint64_t>(uint64_t{count} * blockSize, remaining);
      // From an image file the kernel copies the run itself, without the bytes passing through this process; on
      // any failure the run is read and written here, where a bad sector costs only its block.
      if (volume.reader && volume.reader->CopyQuietly(volume.BlockSector(first), bytes, fd, result.written)) {
        result.written += bytes;
        dataEnd = result.written;
        done += count;
        if (afterChunk) afterChunk(bytes);
        continue;
      }
      if (mode == BlockCopyMode::KernelOnly) {
        result.kernelRefused = true;
        break;
      }
      if (buffer.size() < uint64_t{runBlocks} * blockSize) buffer.resize(uint64_t{runBlocks} * blockSize);
      // Only the blocks the size still needs are read.
      const auto needed = static_cast<uint32_t>((bytes + blockSize - 1) / blockSize);
      if (!TryReadBlockRun(volume, first, needed, buffer.data())) {
        for (uint32_t i = 0; i < needed; ++i) {
          std::span<uint8_t> one(buffer.data() + uint64_t{i} * blockSize, blockSize);
          // Cleared first, so sectors the disk cannot deliver come out as zeros, not as another block's bytes.
          if (!ext2::ReadVolumeBlocks(volume, first + i, 1, one)) ++result.unreadableBlocks;
        }
      }
      if (const int error = WriteAll(fd, buffer.data(), bytes, result.written)) {
        result.writeError = error;
        break;
      }
      result.written += bytes;
      dataEnd = result.written;
      done += count;
      if (afterChunk) afterChunk(bytes);
    }
    if (result.interrupted || result.writeError != 0 || result.kernelRefused || result.written >= size) break;
  }
  // A trailing hole, or the end of a stopped copy inside one, still gives the file its length. The file came
  // empty, so its length is where the last write ended.
  if (result.writeError == 0 && !result.kernelRefused && dataEnd < result.written) {
    if (::ftruncate(fd, static_cast<off_t>(result.written)) != 0) result.writeError = errno;
  }
  return result;
}

}  // namespace sm::recovery
