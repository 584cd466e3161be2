// directory_parser.cpp --- reading the entries of one directory block, with the checks that end a damaged block.
#include "ext2/directory_parser.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace sm::ext2 {

BlockParseEnd ParseDirectoryBlock(std::span<const uint8_t> block, const std::atomic<bool>* stopRequested,
                                  const std::function<void(const DirectoryEntry&)>& onEntry) {
  const size_t blockSize = block.size();
  // Every check is made against the block's last byte E, so no field is ever read from outside the block.
  const size_t last = blockSize - 1;
  size_t x = 0;
  for (;;) {
    if (stopRequested != nullptr && stopRequested->load()) return BlockParseEnd::StopRequested;
    if (x >= last) return BlockParseEnd::OffsetAtBlockEnd;
    DirectoryEntry entry;
    if (x + 3 > last) return BlockParseEnd::InodeOutside;
    entry.inode = loadLe32(block, x);
    if (entry.inode == 0) return BlockParseEnd::InodeZero;
    if (entry.inode == 0xFFFFFFFF) return BlockParseEnd::InodeAllOnes;
    if (x + 4 >= last) return BlockParseEnd::RecLenOutside;
    entry.recLen = loadLe16(block, x + 4);
    if (entry.recLen == 0) return BlockParseEnd::RecLenZero;
    if (entry.recLen > blockSize) return BlockParseEnd::RecLenTooLarge;
    if (x + 6 >= last) return BlockParseEnd::NameLenOutside;
    entry.nameLen = block[x + 6];
    if (x + 7 >= last) return BlockParseEnd::FileTypeOutside;
    entry.fileType = block[x + 7];
    if (entry.nameLen == 0) return BlockParseEnd::NameLenZero;
    if (x + 8 >= last) return BlockParseEnd::NameOutside;
    // The name stops before offset E, and, being a C text in the records, at its first NUL.
    const size_t nameEnd = std::min(x + 8 + entry.nameLen, last);
    auto first = block.begin() + static_cast<ptrdiff_t>(x + 8);
    auto end = std::find(first, block.begin() + static_cast<ptrdiff_t>(nameEnd), uint8_t{0});
    entry.name.assign(first, end);
    x += entry.recLen;
    onEntry(entry);
  }
}

}  // namespace sm::ext2
