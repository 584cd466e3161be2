// journal_inode.cpp --- decoding an inode copy found in the journal and judging whether it shows a live file.
#include "ext2/journal_inode.h"

#include "ext2/journal_map_block.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// kTypeMask selects the file-type bits of the mode. The three type values below are the only types
// CheckLiveInode accepts.
constexpr uint16_t kTypeMask = 0xF000;
constexpr uint16_t kTypeRegular = 0x8000;
constexpr uint16_t kTypeFolder = 0x4000;
constexpr uint16_t kTypeSymlink = 0xA000;
constexpr uint16_t kExtentRootEntries = 4;  // (60 − 12) / 12
// A block-less symbolic link keeps its target in the 60-byte pointer array. CheckLiveInode accepts
// only targets of 1 to 59 bytes.
constexpr uint32_t kInlineSymlinkBytes = 60;
// This is the count of direct pointers. block[12], block[13] and block[14] are the single, double
// and triple indirect pointers.
constexpr uint32_t kDirect = 12;

bool Outside(uint64_t block, uint64_t count, const InodeCheckRules& rules) {
  if (rules.blocksCount == 0) return false;  // volume size unknown: nothing to compare with
  // This is true when `count` blocks starting at `block` leave [firstDataBlock, blocksCount). The
  // last test is written as count > blocksCount − block so it cannot overflow, and it is reached
  // only when block < blocksCount.
  return block < rules.firstDataBlock || block >= rules.blocksCount || count > rules.blocksCount - block;
}

// The most blocks a block-mapped file of `dataBlocks` blocks can use: its data, its indirect blocks and one
// extended-attribute block.
uint64_t MostBlocksForMap(uint64_t dataBlocks, uint64_t perBlock) {
  // The +1 leaves room for one extended-attribute block.
  uint64_t total = dataBlocks + 1;
  if (dataBlocks <= kDirect) return total;
  uint64_t rest = dataBlocks - kDirect;
  total += 1;  // single indirect
  if (rest <= perBlock) return total;
  rest -= perBlock;
  const uint64_t perDouble = perBlock * perBlock;
  const uint64_t inDouble = rest < perDouble ? rest : perDouble;
  // Worked example with 4096-byte blocks (perBlock 1024) and 2000 data blocks: 2001, plus 1 single
  // indirect gives 2002. The remaining 964 blocks add 1 double block and 1 second-level block, for
  // a total of 2004.
  total += 1 + (inDouble + perBlock - 1) / perBlock;
  if (rest <= perDouble) return total;
  rest -= perDouble;
  // The triple-indirect part adds one top block, ceil(rest/perDouble) second-level blocks and
  // ceil(rest/perBlock) leaf blocks.
  return total + 1 + (rest + perDouble - 1) / perDouble + (rest + perBlock - 1) / perBlock;
}

InodeLiveness CheckBlockMap(const JournalInodeFields& inode, uint64_t size, const InodeCheckRules& rules) {
  // All 15 nonzero pointers are checked against the volume, including ones the size does not need.
  for (uint32_t pointer : inode.block)
    if (pointer != 0 && Outside(pointer, 1, rules)) return InodeLiveness::PointerOutside;
  const uint64_t perBlock = rules.blockSize / 4;
  // This rounds up, so a size of 0 needs no data blocks and the inode is accepted without further
  // checks.
  const uint64_t dataBlocks = (size + rules.blockSize - 1) / rules.blockSize;
  if (dataBlocks == 0) return InodeLiveness::Live;
  // Some pointer that the size needs must be set; a file of holes alone leaves nothing to recover.
  bool anyNeeded = false;
  // With 1 KiB blocks perBlock is 256. A 300-block file therefore needs the direct pointers,
  // block[12] and block[13] (300 > 268), and any one of them being set is enough.
  for (uint64_t i = 0; i < kDirect && i < dataBlocks; ++i) anyNeeded |= inode.block[i] != 0;
  if (dataBlocks > kDirect) anyNeeded |= inode.block[12] != 0;
  if (dataBlocks > kDirect + perBlock) anyNeeded |= inode.block[13] != 0;
  if (dataBlocks > kDirect + perBlock + perBlock * perBlock) anyNeeded |= inode.block[14] != 0;
  if (!anyNeeded) return InodeLiveness::EmptyMap;
  // i_blocks is 48 bits wide. With the huge-file flag it counts file-system blocks, so it is
  // scaled to 512-byte units to match the bound.
  uint64_t units = inode.blocksLow | (uint64_t{inode.blocksHigh} << 32);
  if (inode.flags & kInodeFlagHugeFile) units *= rules.blockSize / 512;
  // Example with 4096-byte blocks: a 3-block file allows at most 4 blocks, which is 32 units. An
  // i_blocks of 40 gives BlockCountOff.
  if (units == 0 || units > MostBlocksForMap(dataBlocks, perBlock) * (rules.blockSize / 512))
    return InodeLiveness::BlockCountOff;
  return InodeLiveness::Live;
}

InodeLiveness CheckExtentRoot(const JournalInodeFields& inode, uint64_t size, const InodeCheckRules& rules) {
  std::array<uint8_t, 60> root{};
  // Rebuilds the pointer array as its 60 little-endian bytes so that CheckExtentNode can parse the
  // extent header and entries in place.
  for (size_t i = 0; i < inode.block.size(); ++i) storeLe32(root, 4 * i, inode.block[i]);
  // Empty roots are allowed here, so a zero-length extent file passes. Any node verdict other than
  // the two named ones counts as a malformed root.
  switch (CheckExtentNode(root, kExtentRootEntries, -1, /*allowEmpty=*/true, rules)) {
    case MapBlockCheck::Plausible:
      break;
    case MapBlockCheck::PointerOutside:
      return InodeLiveness::PointerOutside;
    default:
      return InodeLiveness::BadExtentRoot;
  }
  if (size == 0) return InodeLiveness::Live;
  // The header's entry count is at offset 2.
  if (loadLe16(root, 2) == 0) return InodeLiveness::EmptyMap;  // what truncation leaves
  const uint64_t units = inode.blocksLow | (uint64_t{inode.blocksHigh} << 32);
  // For extent-mapped files only a zero i_blocks is rejected; no upper bound from the size is
  // applied.
  return units == 0 ? InodeLiveness::BlockCountOff : InodeLiveness::Live;
}

}  // namespace

JournalInodeFields DecodeJournalInode(std::span<const uint8_t> record) {
  JournalInodeFields f;
  // The offsets follow the field comments in the header. The last field read ends at byte 0x76,
  // well inside the 128-byte minimum.
  f.mode = loadLe16(record, 0x00);
  f.sizeLow = loadLe32(record, 0x04);
  f.atime = loadLe32(record, 0x08);
  f.ctime = loadLe32(record, 0x0C);
  f.mtime = loadLe32(record, 0x10);
  f.dtime = loadLe32(record, 0x14);
  f.linksCount = loadLe16(record, 0x1A);
  f.blocksLow = loadLe32(record, 0x1C);
  f.flags = loadLe32(record, 0x20);
  for (size_t i = 0; i < f.block.size(); ++i) f.block[i] = loadLe32(record, 0x28 + 4 * i);
  f.generation = loadLe32(record, 0x64);
  f.fileAclLow = loadLe32(record, 0x68);
  f.sizeHigh = loadLe32(record, 0x6C);
  f.blocksHigh = loadLe16(record, 0x74);
  return f;
}

uint64_t JournalInodeSize(const JournalInodeFields& inode) {
  // Only regular files keep a high half; for folders of these volumes the field is the directory ACL.
  if ((inode.mode & kTypeMask) != kTypeRegular) return inode.sizeLow;
  return (uint64_t{inode.sizeHigh} << 32) | inode.sizeLow;
}

std::string_view InodeLivenessText(InodeLiveness liveness) {
  switch (liveness) {
    case InodeLiveness::Live:
      return "live";
    case InodeLiveness::Unused:
      return "unused inode";
    case InodeLiveness::Unlinked:
      return "no links";
    case InodeLiveness::Deleted:
      return "deletion time set";
    case InodeLiveness::UnsupportedType:
      return "not a file, folder or symbolic link";
    case InodeLiveness::EmptyMap:
      return "no block pointers for its size";
    case InodeLiveness::PointerOutside:
      return "block pointer outside the volume";
    case InodeLiveness::BadExtentRoot:
      return "malformed extent root";
    case InodeLiveness::BlockCountOff:
      return "block count does not fit the size";
    case InodeLiveness::FolderSizeOff:
      return "folder size not a whole number of blocks";
  }
  // This is reached only for a value outside the enumerators, such as one produced by a cast.
  return "unknown";
}

// Tests run in the enum's order and the first failure is the reported reason. For example, mode 0
// is reported as Unused even when the link count is also 0.
InodeLiveness CheckLiveInode(const JournalInodeFields& inode, const InodeCheckRules& rules) {
  if (inode.mode == 0) return InodeLiveness::Unused;
  if (inode.linksCount == 0) return InodeLiveness::Unlinked;
  if (inode.dtime != 0) return InodeLiveness::Deleted;
  const uint16_t type = inode.mode & kTypeMask;
  if (type != kTypeRegular && type != kTypeFolder && type != kTypeSymlink) return InodeLiveness::UnsupportedType;
  // The block size must be a power of two of at least 1024, because the rounding and unit scaling
  // below depend on it.
  if (rules.blockSize < 1024 || (rules.blockSize & (rules.blockSize - 1)) != 0) return InodeLiveness::BlockCountOff;
  const uint64_t size = JournalInodeSize(inode);
  // Data kept inside the inode: inline data, and short symbolic link targets in the pointer array.
  if (inode.flags & kInodeFlagInlineData) return size > 0 ? InodeLiveness::Live : InodeLiveness::EmptyMap;
  if (type == kTypeSymlink && (inode.flags & kInodeFlagExtents) == 0 && inode.blocksLow == 0)
    return size > 0 && size < kInlineSymlinkBytes ? InodeLiveness::Live : InodeLiveness::EmptyMap;
  // A folder must span at least one whole block.
  if (type == kTypeFolder && (size == 0 || size % rules.blockSize != 0)) return InodeLiveness::FolderSizeOff;
  if (inode.flags & kInodeFlagExtents) return CheckExtentRoot(inode, size, rules);
  return CheckBlockMap(inode, size, rules);
}

}  // namespace sm::ext2
