// journal_undelete.cpp --- a deleted inode's block map, size and times taken back from the journal.
#include "ext2/journal_undelete.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "ext2/extent_tree.h"
#include "ext2/inline_data.h"
#include "ext2/inode.h"
#include "ext2/journal_map_block.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr size_t kExtentHeaderSize = 12;
constexpr size_t kExtentEntrySize = 12;

uint64_t Reach(uint32_t perBlock, int depth) {
  uint64_t reach = 1;
  for (int i = 0; i < depth; ++i) reach *= perBlock;
  return reach;
}

// Builds the block list of an inode copy. Map blocks come through ReadMapBlock (the journal copy that goes with
// the inode copy, else home, each only when plausible); a map block read from home that is allocated now may hold
// another file's pointers and is not followed. Data blocks allocated now are holes.
class JournalMapWalk {
 public:
  JournalMapWalk(const OpenVolume& volume, const VolumeJournal& journal, CurrentBlockBitmap& bitmap,
                 const InodeCheckRules& rules, uint64_t limit, JournalRecoveredFile& file)
      : volume_(volume), journal_(journal), bitmap_(bitmap), rules_(rules), limit_(limit), file_(file) {
    home_ = [this](uint64_t block, std::span<uint8_t> out) { return ReadVolumeBlocks(volume_, block, 1, out); };
  }

  void BlockMap(const std::array<uint32_t, 15>& pointers) {
    for (uint32_t i = 0; i < kDirectBlocks && list().size() < limit_; ++i) Data(pointers[i]);
    for (int depth = 1; depth <= 3; ++depth) Indirect(pointers[kDirectBlocks + depth - 1], depth);
  }

  void ExtentRoot(std::span<const uint8_t> root) {
    Node(root, -1);
    if (list().size() < limit_) list().AppendHoles(limit_ - list().size());
  }

  bool firstBlockTaken() const { return firstBlockTaken_; }

 private:
  BlockList& list() { return file_.blocks; }

  void Data(uint64_t block) {
    if (block == 0) {
      list().AppendHoles(1);
      return;
    }
    const bool first = !sawData_;
    sawData_ = true;
    if (block >= volume_.layout.blocksCount) {
      list().MarkDamaged();
      list().AppendHoles(1);
      return;
    }
    const std::optional<bool> allocated = bitmap_.Allocated(block);
    if (allocated.value_or(false)) {
      // Another file's data now: never presented under this file's name.
      ++file_.blocksTakenSince;
      if (first) firstBlockTaken_ = true;
      list().AppendHoles(1);
      return;
    }
    if (!allocated) ++file_.blocksUnchecked;
    AppendDataBlock(volume_, block, list());
  }

  // Reads map block `block` into `out`; false (the caller makes its reach a hole) when no plausible version of it
  // is left, or when the only one is its home block and that belongs to something else now.
  bool ReadMap(uint64_t block, MapBlockKind kind, int depth, std::vector<uint8_t>& out) {
    out.assign(volume_.blockSize(), 0);
    const MapBlockRead read =
        ReadMapBlock(journal_.scan.index, journal_.read, home_, block, file_.tid, kind, depth, rules_, out);
    if (read.source == MapBlockSource::None) {
      ++file_.untrustedMapBlocks;
      return false;
    }
    if (read.source == MapBlockSource::Home) {
      const std::optional<bool> allocated = bitmap_.Allocated(block);
      if (allocated.value_or(false)) {
        ++file_.blocksTakenSince;
        return false;
      }
      if (!allocated) ++file_.blocksUnchecked;
    }
    return true;
  }

  void Indirect(uint32_t block, int depth) {
    if (list().size() >= limit_) return;
    const uint32_t perBlock = volume_.blockSize() / 4;
    const uint64_t reach = std::min(Reach(perBlock, depth), limit_ - list().size());
    if (block == 0) {
      list().AppendHoles(reach);
      return;
    }
    std::vector<uint8_t> buffer;
    if (block >= volume_.layout.blocksCount || !seen_.insert(block).second) {
      list().MarkDamaged();
      list().AppendHoles(reach);
      return;
    }
    if (!ReadMap(block, MapBlockKind::Indirect, 0, buffer)) {
      sawData_ = true;  // the file's first block may be in there: unknown, so not "first block taken"
      list().AppendHoles(reach);
      return;
    }
    for (uint32_t i = 0; i < perBlock && list().size() < limit_; ++i) {
      const uint32_t entry = loadLe32(buffer, size_t{i} * 4);
      if (depth == 1)
        Data(entry);
      else
        Indirect(entry, depth - 1);
    }
  }

  void Node(std::span<const uint8_t> node, int expectedDepth) {
    if (list().size() >= limit_ || node.size() < kExtentHeaderSize) return;
    const ExtentHeader header = DecodeExtentHeader(node);
    const size_t fit = (node.size() - kExtentHeaderSize) / kExtentEntrySize;
    if (header.magic != kExtentMagic || header.depth > kMaxExtentDepth || header.entries > fit ||
        (expectedDepth >= 0 && header.depth != expectedDepth)) {
      list().MarkDamaged();
      return;
    }
    for (uint16_t e = 0; e < header.entries && list().size() < limit_; ++e) {
      const size_t at = kExtentHeaderSize + size_t{e} * kExtentEntrySize;
      const uint32_t logical = loadLe32(node, at);
      if (header.depth == 0) {
        Leaf(logical, loadLe16(node, at + 4), (uint64_t{loadLe16(node, at + 6)} << 32) | loadLe32(node, at + 8));
        continue;
      }
      const uint64_t child = (uint64_t{loadLe16(node, at + 8)} << 32) | loadLe32(node, at + 4);
      if (logical < list().size()) {
        list().MarkDamaged();
        continue;
      }
      std::vector<uint8_t> buffer;
      if (child == 0 || child >= volume_.layout.blocksCount || !seen_.insert(child).second ||
          !ReadMap(child, MapBlockKind::ExtentNode, header.depth - 1, buffer)) {
        // The subtree's reach is unknown: what it covered stays a hole up to the next entry (or the end).
        sawData_ = true;
        list().MarkDamaged();
        continue;
      }
      Node(buffer, header.depth - 1);
    }
  }

  void Leaf(uint32_t logical, uint16_t rawLength, uint64_t physical) {
    const bool uninitialized = rawLength > kMaxInitializedExtentLength;
    const uint32_t length = uninitialized ? rawLength - kMaxInitializedExtentLength : rawLength;
    if (logical < list().size()) {
      list().MarkDamaged();
      return;
    }
    list().AppendHoles(std::min<uint64_t>(logical - list().size(), limit_ - list().size()));
    const uint64_t take = std::min<uint64_t>(length, limit_ - list().size());
    if (uninitialized) {
      list().AppendHoles(take);
      return;
    }
    if (physical == 0 || physical >= volume_.layout.blocksCount || take > volume_.layout.blocksCount - physical) {
      sawData_ = true;
      list().MarkDamaged();
      list().AppendHoles(take);
      return;
    }
    for (uint64_t k = 0; k < take; ++k) Data(physical + k);
  }

  const OpenVolume& volume_;
  const VolumeJournal& journal_;
  CurrentBlockBitmap& bitmap_;
  const InodeCheckRules& rules_;
  const uint64_t limit_;
  JournalRecoveredFile& file_;
  ReadHomeBlockFn home_;
  std::unordered_set<uint64_t> seen_;
  bool sawData_ = false;
  bool firstBlockTaken_ = false;
};

// True when the copy keeps the file's bytes in its own record: inline data, or a short symbolic link's target in
// i_block (no blocks counted, no extent tree).
bool DataInRecord(const JournalInodeFields& inode) {
  if ((inode.flags & kInodeFlagInlineData) != 0) return true;
  return (inode.mode & kInodeTypeMask) == kInodeTypeSymlink && (inode.flags & kInodeFlagExtents) == 0 &&
         inode.blocksLow == 0;
}

// The bytes of an inline file or a short symbolic link, from the record of the journal's copy. The copy, not the
// inode as it is now, is read when the file is copied. A size the record cannot hold makes it partial.
void TakeDataFromRecord(const JournalInodeFields& inode, std::span<const uint8_t> record, JournalRecoveredFile& file) {
  file.replacesInodeMap = true;
  std::vector<uint8_t> bytes;
  if ((inode.flags & kInodeFlagInlineData) != 0) {
    if (std::optional<std::vector<uint8_t>> data = DecodeInlineData(record)) bytes = std::move(*data);
  } else {
    bytes.resize(kInlineBlockBytes);
    for (size_t k = 0; k < inode.block.size(); ++k) storeLe32(bytes, k * 4, inode.block[k]);
  }
  if (bytes.size() < file.size) {
    file.blocks.MarkDamaged();
    file.state = JournalFileState::Partial;
  } else {
    bytes.resize(static_cast<size_t>(file.size));
  }
  file.blocks.SetInline(std::move(bytes));
}

}  // namespace

std::optional<InodeSlot> InodeSlotOf(const OpenVolume& volume, uint32_t inodeNumber) {
  const Ext2Volume& layout = volume.layout;
  if (inodeNumber == 0 || layout.inodesPerGroup == 0 || volume.blockSize() == 0) return std::nullopt;
  const uint64_t group = (inodeNumber - 1) / layout.inodesPerGroup;
  if (group >= volume.inodeTables.size() || group >= layout.groupCount) return std::nullopt;
  const uint64_t byte = uint64_t{(inodeNumber - 1) % layout.inodesPerGroup} * volume.inodeSize;
  InodeSlot slot;
  slot.tableBlock = volume.inodeTables[group] + byte / volume.blockSize();
  slot.offset = static_cast<uint32_t>(byte % volume.blockSize());
  slot.inodeSize = volume.inodeSize;
  return slot;
}

bool InodeMapIsEmpty(uint32_t flags, std::span<const uint32_t, 15> block) {
  if ((flags & kInodeFlagExtents) != 0) {
    // The header's first word: magic (low half) and entry count (high half).
    return (block[0] & 0xFFFF) != kExtentMagic || (block[0] >> 16) == 0;
  }
  return std::all_of(block.begin(), block.end(), [](uint32_t b) { return b == 0; });
}

std::optional<JournalRecoveredFile> RecoverInodeFromJournal(const OpenVolume& volume, const VolumeJournal& journal,
                                                            CurrentBlockBitmap& bitmap, uint32_t inodeNumber) {
  if (journal.state != VolumeJournalState::Scanned || journal.scan.index.empty()) return std::nullopt;
  const auto slot = InodeSlotOf(volume, inodeNumber);
  const uint32_t blockSize = volume.blockSize();
  if (!slot || slot->inodeSize < kInodeRecordMinSize || slot->offset + slot->inodeSize > blockSize) return std::nullopt;
  // Most deleted inodes of a large volume have no copy in the journal at all: nothing to read for them.
  if (journal.scan.index.CopiesOf(slot->tableBlock).empty()) return std::nullopt;
  std::vector<uint8_t> table(blockSize);
  if (!ReadVolumeBlocks(volume, slot->tableBlock, 1, table)) return std::nullopt;
  const JournalInodeFields now = DecodeJournalInode(std::span(table).subspan(slot->offset, slot->inodeSize));
  const bool deleted = now.linksCount == 0 || now.dtime != 0;
  // An inline file keeps its flag when deleted, and may keep bytes in i_block; its size is zero all the same.
  const bool inlineNow = (now.flags & kInodeFlagInlineData) != 0;
  if (now.mode == 0 || !deleted || (!inlineNow && !InodeMapIsEmpty(now.flags, now.block))) return std::nullopt;

  LiveInodeRequest request;
  request.slot = *slot;
  request.generation = now.generation;
  request.rules = {blockSize, volume.layout.blocksCount, volume.layout.sectorsPerBlock == 2 ? 1u : 0u};
  const LiveInodeCopy live = FindLiveInodeCopy(journal.scan.index, journal.read, request);
  if (live.result != LiveInodeResult::Found) return std::nullopt;
  const JournalInodeFields& old = live.fields;
  const uint32_t type = old.mode & kInodeTypeMask;
  if (type != kInodeTypeRegular && type != kInodeTypeFolder && type != kInodeTypeSymlink) return std::nullopt;

  JournalRecoveredFile file;
  file.inode = inodeNumber;
  file.generation = old.generation;
  file.mode = old.mode;
  file.folder = type == kInodeTypeFolder;
  file.size = file.folder ? old.sizeLow : JournalInodeSize(old);
  file.mtime = old.mtime;
  file.tid = live.copy.tid;
  file.deletedAt = now.dtime;
  if (DataInRecord(old)) {
    TakeDataFromRecord(old, live.raw, file);
    return file;
  }
  const uint64_t limit = file.size / blockSize + (file.size % blockSize != 0);
  // Logical block numbers are 32 bits wide: a larger size is damage, and would only make holes to copy.
  if (limit > UINT32_MAX) return std::nullopt;
  JournalMapWalk walk(volume, journal, bitmap, request.rules, limit, file);
  if ((old.flags & kInodeFlagExtents) != 0) {
    std::array<uint8_t, 60> root{};
    for (size_t k = 0; k < old.block.size(); ++k) storeLe32(root, k * 4, old.block[k]);
    walk.ExtentRoot(root);
  } else {
    walk.BlockMap(old.block);
  }
  if (walk.firstBlockTaken() || (file.size > 0 && file.blocks.dataBlocks() == 0))
    file.state = JournalFileState::Overwritten;
  else if (file.blocksTakenSince > 0 || file.blocksUnchecked > 0 || file.untrustedMapBlocks > 0 ||
           file.blocks.damaged())
    file.state = JournalFileState::Partial;
  return file;
}

}  // namespace sm::ext2
