// directory_parser.h --- reading the entries of one directory block, with the checks that end a damaged block.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sm::ext2 {

inline constexpr uint8_t kDirEntryFolder = 2;
inline constexpr uint8_t kDirEntrySymlink = 7;

// One directory entry as read from a block.
struct DirectoryEntry {
  /*0*/ uint32_t inode = 0;
  /*4*/ uint16_t recLen = 0;
  /*6*/ uint8_t nameLen = 0;
  /*7*/ uint8_t fileType = 0;
  /*8*/ std::string name;  // cut at the block's second-to-last byte and at the first NUL
};

// Why the parse of a block ended; the conditions are tested in this order for every entry.
enum class BlockParseEnd {
  StopRequested,
  OffsetAtBlockEnd,  // x ≥ B − 1
  InodeOutside,      // the inode field itself would cross the block's end
  InodeZero,         // an unused slot ends the block: what follows it is not read
  InodeAllOnes,
  RecLenOutside,  // x + 4 ≥ B − 1
  RecLenZero,
  RecLenTooLarge,   // rec_len > B
  NameLenOutside,   // x + 6 ≥ B − 1
  FileTypeOutside,  // x + 7 ≥ B − 1
  NameLenZero,
  NameOutside,  // x + 8 ≥ B − 1
};

// Calls `onEntry` for each entry of `block` in order until one of the conditions above; returns which one.
// `stopRequested` may be null.
BlockParseEnd ParseDirectoryBlock(std::span<const uint8_t> block, const std::atomic<bool>* stopRequested,
                                  const std::function<void(const DirectoryEntry&)>& onEntry);

}  // namespace sm::ext2
