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
  /*8*/ std::string name;  // cut at the block's end and at the first NUL
};

// Why the parse of a block ended; the conditions are tested in this order for every entry. Only
// OffsetAtBlockEnd and StopRequested end a sound block; the others mean the block is damaged from there on.
enum class BlockParseEnd {
  StopRequested,
  OffsetAtBlockEnd,  // the entries fill the block exactly
  InodeOutside,      // the inode field would cross the block's end
  RecLenOutside,     // so would rec_len
  NameLenOutside,    // name_len
  FileTypeOutside,   // the type byte
  RecLenZero,
  RecLenTooSmall,  // below the 8 bytes of an entry's header
  RecLenTooLarge,  // the entry would run past the block's end
  InodeAllOnes,
  NameLenZero,
  NameOutside,  // the name would begin at the block's end
};

// True for the ends that leave the rest of the block unread because it is damaged.
inline bool IsDamagedEnd(BlockParseEnd end) {
  return end != BlockParseEnd::OffsetAtBlockEnd && end != BlockParseEnd::StopRequested;
}

// Calls `onEntry` for each entry of `block` in order until one of the conditions above; returns which one. An
// unused slot (inode 0, what a deletion leaves in the first slot of a block) is stepped over by its rec_len: the
// entries after it are read. `stopRequested` may be null.
BlockParseEnd ParseDirectoryBlock(std::span<const uint8_t> block, const std::atomic<bool>* stopRequested,
                                  const std::function<void(const DirectoryEntry&)>& onEntry);

}  // namespace sm::ext2
