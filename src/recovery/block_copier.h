// block_copier.h --- writing one inode's data into an open file, read in runs of consecutive blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/ext2_volume.h"

namespace sm::recovery {

// Consecutive blocks are read in one request of up to this many bytes, so a large file costs a few reads instead
// of one per block.
inline constexpr uint32_t kRunReadBytes = 1 << 20;

// Reads `blockCount` blocks from `firstBlock` with one request and without the bad-sector question: true only
// when every byte arrived. A false answer leaves the buffer undefined; the caller then reads block by block
// through the reader's policy, so that a bad sector costs only its own block.
bool TryReadBlockRun(const ext2::OpenVolume& volume, uint64_t firstBlock, uint32_t blockCount, uint8_t* buffer);

struct BlockCopyResult {
  uint64_t written = 0;           // bytes of the file produced (holes included)
  uint64_t unreadableBlocks = 0;  // blocks the disk could not deliver; written as zeros
  int writeError = 0;             // errno of a failed write; the copy ends there
  bool interrupted = false;       // `keepGoing` said no
  bool kernelRefused = false;     // KernelOnly: the kernel could not copy a run; the copy ends there
};

// How the data blocks get into the file. KernelOnly is for a thread that must not ask the bad-sector question: a
// run the kernel cannot copy ends the copy instead of being read through the reader's policy.
enum class BlockCopyMode : uint8_t { ReadWhereTheKernelCannot, KernelOnly };

// Produces bytes [0, size) of a file from `blocks` into `fd` (opened for writing, empty): data blocks as read,
// holes as holes of the output file, a list shorter than `size` leaving the file short. `keepGoing` is asked
// before each run of blocks and `afterChunk` told each piece written (its byte count); both may be empty.
// `buffer` is the caller's, reused between files (and grown only when a run is read here).
BlockCopyResult CopyBlocksToFile(const ext2::OpenVolume& volume, const ext2::BlockList& blocks, uint64_t size, int fd,
                                 std::vector<uint8_t>& buffer, const std::function<bool()>& keepGoing,
                                 const std::function<void(uint64_t bytes)>& afterChunk,
                                 BlockCopyMode mode = BlockCopyMode::ReadWhereTheKernelCannot);

}  // namespace sm::recovery
