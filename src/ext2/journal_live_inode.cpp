// journal_live_inode.cpp --- choosing the journal copy of a deleted inode's slot that still shows it as a live file.
#include "ext2/journal_live_inode.h"

#include "ext2/journal_format.h"

namespace sm::ext2 {

LiveInodeCopy FindLiveInodeCopy(const JournalIndex& index, const ReadJournalBlockFn& read,
                                const LiveInodeRequest& request) {
  LiveInodeCopy found;
  const uint32_t blockSize = request.rules.blockSize;
  const InodeSlot& slot = request.slot;
  // inodeSize is checked to be at most blockSize first, so the subtraction cannot wrap. With
  // 4096-byte blocks and 256-byte inodes, offsets up to 3840 pass.
  if (slot.inodeSize < kInodeRecordMinSize || slot.inodeSize > blockSize || slot.offset > blockSize - slot.inodeSize) {
    found.result = LiveInodeResult::BadSlot;
    return found;
  }
  std::vector<uint8_t> block(blockSize);
  bool anyCopy = false;
  bool otherGeneration = false;
  bool unreadable = false;
  // Copies are walked newest first, so the first match is the most recent live version of this
  // generation.
  for (const JournalCopy& copy : index.CopiesOf(slot.tableBlock)) {
    // Copies skipped for lacking a commit do not set anyCopy. If every copy is uncommitted, the
    // result is NoCopies.
    if (!request.includeUncommitted && !copy.committed) continue;
    anyCopy = true;
    ++found.copiesExamined;
    if (!ReadJournalCopy(copy, read, block)) {
      unreadable = true;
      continue;
    }
    const std::span<const uint8_t> record(block.data() + slot.offset, slot.inodeSize);
    const JournalInodeFields fields = DecodeJournalInode(record);
    // Liveness is judged before generation. A deleted copy of another file therefore counts toward
    // NoLiveCopy, not OnlyOtherGeneration.
    if (CheckLiveInode(fields, request.rules) != InodeLiveness::Live) continue;
    if (fields.generation != request.generation) {
      otherGeneration = true;
      continue;
    }
    found.result = LiveInodeResult::Found;
    found.raw.assign(record.begin(), record.end());
    found.fields = fields;
    found.copy = copy;
    return found;
  }
  // When several outcomes apply, Unreadable wins over OnlyOtherGeneration, which wins over
  // NoLiveCopy.
  if (!anyCopy)
    found.result = LiveInodeResult::NoCopies;
  else if (unreadable)
    found.result = LiveInodeResult::Unreadable;
  else if (otherGeneration)
    found.result = LiveInodeResult::OnlyOtherGeneration;
  else
    found.result = LiveInodeResult::NoLiveCopy;
  return found;
}

std::optional<uint32_t> GenerationAsOf(const JournalIndex& index, const ReadJournalBlockFn& read, const InodeSlot& slot,
                                       uint32_t blockSize, uint32_t tid, bool includeUncommitted) {
  if (slot.inodeSize < kInodeRecordMinSize || slot.inodeSize > blockSize || slot.offset > blockSize - slot.inodeSize)
    return std::nullopt;
  std::vector<uint8_t> block(blockSize);
  for (const JournalCopy& copy : index.CopiesOf(slot.tableBlock)) {
    if ((!includeUncommitted && !copy.committed) || TidNewer(copy.tid, tid)) continue;
    // An unreadable copy is skipped quietly, and the walk falls back to older copies.
    if (!ReadJournalCopy(copy, read, block)) continue;
    const JournalInodeFields fields = DecodeJournalInode(std::span(block).subspan(slot.offset, slot.inodeSize));
    // Only mode 0 sends the search to an older copy. A slot that is deleted but not cleared still
    // reports its generation.
    if (fields.mode != 0) return fields.generation;
  }
  return std::nullopt;
}

}  // namespace sm::ext2
