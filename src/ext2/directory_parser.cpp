// directory_parser.cpp --- reading the entries of one directory block, with the checks that end a damaged block.
#include "ext2/directory_parser.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace sm::ext2 {

BlockParseEnd ParseDirectoryBlock(std::span<const uint8_t> block, const std::atomic<bool>* stopRequested,
                                  const std::function<void(const DirectoryEntry&)>& onEntry) {
  const size_t blockSize = block.size();
  // Every field is checked against the block's size before it is read, so nothing is read from outside it; each
  // step moves forward by at least a header's 8 bytes, so the walk ends within the block.
  size_t x = 0;
  for (;;) {
    if (stopRequested != nullptr && stopRequested->load()) return BlockParseEnd::StopRequested;
    if (x >= blockSize) return BlockParseEnd::OffsetAtBlockEnd;
    DirectoryEntry entry;
    if (x + 4 > blockSize) return BlockParseEnd::InodeOutside;
    entry.inode = loadLe32(block, x);
    if (x + 6 > blockSize) return BlockParseEnd::RecLenOutside;
    entry.recLen = loadLe16(block, x + 4);
    if (x + 7 > blockSize) return BlockParseEnd::NameLenOutside;
    entry.nameLen = block[x + 6];
    if (x + 8 > blockSize) return BlockParseEnd::FileTypeOutside;
    entry.fileType = block[x + 7];
    if (entry.recLen == 0) return BlockParseEnd::RecLenZero;
    if (entry.recLen < 8) return BlockParseEnd::RecLenTooSmall;
    if (entry.recLen > blockSize - x) return BlockParseEnd::RecLenTooLarge;
    if (entry.inode == 0) {
      x += entry.recLen;  // an unused slot: the entries after it are still there
      continue;
    }
    if (entry.inode == 0xFFFFFFFF) return BlockParseEnd::InodeAllOnes;
    if (entry.nameLen == 0) return BlockParseEnd::NameLenZero;
    if (x + 8 >= blockSize) return BlockParseEnd::NameOutside;
    // The name runs to the block's end at most and, being a C text in the records, to its first NUL.
    const size_t nameEnd = std::min(x + 8 + entry.nameLen, blockSize);
    auto first = block.begin() + static_cast<ptrdiff_t>(x + 8);
    auto end = std::find(first, block.begin() + static_cast<ptrdiff_t>(nameEnd), uint8_t{0});
    entry.name.assign(first, end);
    x += entry.recLen;
    onEntry(entry);
  }
}

}  // namespace sm::ext2
