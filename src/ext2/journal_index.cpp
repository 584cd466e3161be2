// journal_index.cpp --- the journal's copies of file-system blocks, by block number, newest transaction first.
#include "ext2/journal_index.h"

#include <algorithm>

#include "ext2/journal_format.h"

namespace sm::ext2 {

// The constructor sorts by block number, then by transaction order from newest to oldest, then by
// journal block from later to earlier. CopiesOf can then binary-search a block and hand back its
// copies newest first.
JournalIndex::JournalIndex(std::vector<JournalCopy> copies, uint32_t oldestTid)
    : copies_(std::move(copies)), oldestTid_(oldestTid) {
  std::sort(copies_.begin(), copies_.end(), [oldestTid](const JournalCopy& a, const JournalCopy& b) {
    if (a.fsBlock != b.fsBlock) return a.fsBlock < b.fsBlock;
    // Unsigned subtraction wraps, so IDs past the 2^32 boundary still rank as newer. For example,
    // with oldestTid 0xFFFFFFF0, tid 5 gets order 21 and tid 0xFFFFFFF8 gets order 8.
    const uint32_t orderA = a.tid - oldestTid;
    const uint32_t orderB = b.tid - oldestTid;
    if (orderA != orderB) return orderA > orderB;
    return a.journalBlock > b.journalBlock;
  });
}

std::span<const JournalCopy> JournalIndex::CopiesOf(uint64_t fsBlock) const {
  const auto byBlock = [](const JournalCopy& c, uint64_t b) { return c.fsBlock < b; };
  // lower_bound depends on the constructor's sort by fsBlock. The scan that follows stops at the
  // first copy of a different block.
  const auto begin = std::lower_bound(copies_.begin(), copies_.end(), fsBlock, byBlock);
  auto end = begin;
  while (end != copies_.end() && end->fsBlock == fsBlock) ++end;
  return {begin, end};
}

const JournalCopy* JournalIndex::NewestNotNewerThan(uint64_t fsBlock, uint32_t tid, bool includeUncommitted) const {
  // The copies arrive newest first, so the first one that is allowed and not newer than `tid` is
  // the newest such copy.
  for (const JournalCopy& copy : CopiesOf(fsBlock)) {
    if (!includeUncommitted && !copy.committed) continue;
    if (!TidNewer(copy.tid, tid)) return &copy;
  }
  return nullptr;
}

bool ReadJournalCopy(const JournalCopy& copy, const ReadJournalBlockFn& read, std::span<uint8_t> out) {
  if (!read(copy.journalBlock, out)) return false;
  // Only the first four bytes are rewritten. The size check keeps a buffer shorter than four bytes
  // from being written past its end.
  if (copy.escaped && out.size() >= 4) {
    out[0] = 0xC0;
    out[1] = 0x3B;
    out[2] = 0x39;
    out[3] = 0x98;
  }
  return true;
}

uint32_t OldestTid(std::vector<uint32_t>& tids) {
  if (tids.empty()) return 0;
  std::sort(tids.begin(), tids.end());
  tids.erase(std::unique(tids.begin(), tids.end()), tids.end());
  // The gap from the last ID round to the first is the wrap gap; the oldest ID follows the widest gap.
  uint32_t oldest = tids.front();
  // This is the wrap gap from the largest ID round to the smallest. For {1, 2, 0xFFFFFFFE} it is 1
  // + 2^32 − 0xFFFFFFFE = 3. The later gaps are 1 and 0xFFFFFFFC, so 0xFFFFFFFE is returned. A
  // single ID gives a wrap gap of 2^32 and is returned itself.
  uint64_t widest = uint64_t{tids.front()} + (uint64_t{1} << 32) - tids.back();
  for (size_t i = 1; i < tids.size(); ++i) {
    const uint64_t gap = uint64_t{tids[i]} - tids[i - 1];
    // The comparison is strict, so on equal gaps the earlier candidate is kept.
    if (gap > widest) {
      widest = gap;
      oldest = tids[i];
    }
  }
  return oldest;
}

}  // namespace sm::ext2
