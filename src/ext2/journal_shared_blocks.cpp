// journal_shared_blocks.cpp --- blocks two deleted files both claim: the later owner keeps them.
#include "ext2/journal_shared_blocks.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/inode.h"
#include "ext2/journal_format.h"
#include "ext2/lost_search.h"

namespace sm::ext2 {
namespace {

// Below this a deletion time is an orphan-list link (the next orphan's inode number), not a time.
constexpr uint32_t kFirstPlausibleDeletionTime = 1u << 24;

// One deleted file that claims blocks.
struct Claimant {
  JournalRecoveredFile* journal = nullptr;  // a file from the journal, or
  JournalRecoveredFile own;                 // a deleted file's own map (replacesInodeMap), not yet in `files`
  uint32_t deletedAt = 0;
  uint32_t tid = 0;
  const JournalRecoveredFile& file() const { return journal != nullptr ? *journal : own; }
  JournalRecoveredFile& file() { return journal != nullptr ? *journal : own; }
};

struct ClaimRun {
  uint64_t first = 0;
  uint64_t end = 0;  // one past the last block
  uint32_t owner = 0;
};

struct Loss {
  uint32_t owner = 0;
  uint64_t first = 0;
  uint64_t end = 0;
};

enum class Older { First, Second, Unknown };

Older OlderClaim(const Claimant& a, const Claimant& b) {
  if (a.journal != nullptr && b.journal != nullptr) {
    if (a.tid == b.tid) return Older::Unknown;
    return TidNewer(b.tid, a.tid) ? Older::First : Older::Second;
  }
  if (a.deletedAt < kFirstPlausibleDeletionTime || b.deletedAt < kFirstPlausibleDeletionTime ||
      a.deletedAt == b.deletedAt)
    return Older::Unknown;
  return a.deletedAt < b.deletedAt ? Older::First : Older::Second;
}

void AddRuns(const BlockList& list, uint32_t owner, std::vector<ClaimRun>& runs) {
  for (const BlockList::Run& run : list.runs())
    if (run.firstBlock != 0 && run.count > 0) runs.push_back({run.firstBlock, run.firstBlock + run.count, owner});
}

// The deleted regular files of the entries that the journal did not give back and whose own inode maps blocks.
void AddOwnMaps(const OpenVolume& volume, const EntryTree& entries, const JournalFiles& files,
                std::vector<Claimant>& claimants) {
  std::unordered_set<uint32_t> seen;
  for (const EntryNode& node : entries.FileList()) {
    if (node.fileType != kLostDeletedFileType || files.byInode.count(node.inode) != 0) continue;
    if (!seen.insert(node.inode).second) continue;  // a second name of the same file
    const std::optional<InodeFields> inode = ReadInode(volume, node.inode);
    // Only regular files: a fast symbolic link's i_block holds its target, not block numbers.
    if (!inode || (inode->mode & kInodeTypeMask) != kInodeTypeRegular) continue;
    Claimant claimant;
    JournalRecoveredFile& own = claimant.own;
    LoadBlockList(volume, *inode, own.blocks);
    if (own.blocks.dataBlocks() == 0) continue;
    own.inode = node.inode;
    own.mode = inode->mode;
    own.size = InodeByteSize(*inode, volume);
    own.mtime = inode->mtime;
    own.deletedAt = inode->dtime;
    own.replacesInodeMap = true;
    own.ownMapCut = true;
    claimant.deletedAt = inode->dtime;
    claimants.push_back(std::move(claimant));
  }
}

// Every pair of overlapping runs of two different files, at least one of them from the journal, compared; the
// older claim's part of the overlap lost (both when that cannot be told). A sound volume costs one sort. Past
// `maxPairs` comparisons every run that overlaps a journal file's is lost whole.
std::vector<Loss> FindLosses(const std::vector<Claimant>& claimants, std::vector<ClaimRun> runs,
                             const SharedBlockLimits& limits) {
  std::sort(runs.begin(), runs.end(), [](const ClaimRun& a, const ClaimRun& b) { return a.first < b.first; });
  auto isJournal = [&](const ClaimRun& run) { return claimants[run.owner].journal != nullptr; };
  // Only runs that overlap a run of a journal file are looked at: one overlaps an earlier-starting run when that
  // reaches past its start, and a later one when the next (journal) run starts before its end. Deleted files with
  // their own maps that overlap only each other are left as they are.
  std::vector<uint64_t> nextJournalStart(runs.size() + 1, UINT64_MAX);
  for (size_t i = runs.size(); i-- > 0;)
    nextJournalStart[i] = isJournal(runs[i]) ? runs[i].first : nextJournalStart[i + 1];
  std::vector<ClaimRun> overlapping;
  uint64_t reachAny = 0, reachJournal = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const ClaimRun& run = runs[i];
    const bool journal = isJournal(run);
    const uint64_t nextAny = i + 1 < runs.size() ? runs[i + 1].first : UINT64_MAX;
    const bool overlaps = journal ? reachAny > run.first || nextAny < run.end
                                  : reachJournal > run.first || nextJournalStart[i + 1] < run.end;
    if (overlaps) overlapping.push_back(run);
    reachAny = std::max(reachAny, run.end);
    if (journal) reachJournal = std::max(reachJournal, run.end);
  }
  std::vector<Loss> losses;
  if (overlapping.empty()) return losses;

  std::vector<ClaimRun> activeJournal, activeOwn;
  uint64_t pairs = 0;
  auto compare = [&](const ClaimRun& a, const ClaimRun& b) {
    if (a.owner == b.owner) return;
    const uint64_t first = std::max(a.first, b.first), end = std::min(a.end, b.end);
    if (first >= end) return;
    const Older older = OlderClaim(claimants[a.owner], claimants[b.owner]);
    if (older != Older::Second) losses.push_back({a.owner, first, end});
    if (older != Older::First) losses.push_back({b.owner, first, end});
  };
  for (const ClaimRun& run : overlapping) {
    auto ended = [&](const ClaimRun& active) { return active.end <= run.first; };
    std::erase_if(activeJournal, ended);
    std::erase_if(activeOwn, ended);
    pairs += activeJournal.size() + activeOwn.size();  // the pruning above costs as much
    if (pairs > limits.maxPairs) {
      losses.clear();
      for (const ClaimRun& r : overlapping) losses.push_back({r.owner, r.first, r.end});
      return losses;
    }
    for (const ClaimRun& active : activeJournal) compare(active, run);
    if (isJournal(run))
      for (const ClaimRun& active : activeOwn) compare(active, run);
    (isJournal(run) ? activeJournal : activeOwn).push_back(run);
  }
  return losses;
}

// `file`'s map without the blocks of `lost` (of this file only); updates its state.
void CutBlocks(JournalRecoveredFile& file, std::vector<Loss>& lost) {
  // Merged into disjoint ranges in block order, so one binary search answers for a block.
  std::sort(lost.begin(), lost.end(), [](const Loss& a, const Loss& b) { return a.first < b.first; });
  std::vector<Loss> merged;
  for (const Loss& l : lost) {
    if (!merged.empty() && l.first <= merged.back().end)
      merged.back().end = std::max(merged.back().end, l.end);
    else
      merged.push_back(l);
  }
  auto isLost = [&](uint64_t block) {
    auto it =
        std::upper_bound(merged.begin(), merged.end(), block, [](uint64_t b, const Loss& l) { return b < l.first; });
    return it != merged.begin() && block < std::prev(it)->end;
  };
  BlockList cut;
  if (file.blocks.damaged()) cut.MarkDamaged();
  bool firstData = true, firstLost = false;
  uint64_t lostCount = 0;
  for (const BlockList::Run& run : file.blocks.runs()) {
    if (run.firstBlock == 0) {
      cut.AppendHoles(run.count);
      continue;
    }
    for (uint32_t k = 0; k < run.count; ++k) {
      const uint64_t block = run.firstBlock + k;
      if (isLost(block)) {
        ++lostCount;
        if (firstData) firstLost = true;
        cut.AppendHoles(1);
      } else {
        cut.Append(block);
      }
      firstData = false;
    }
  }
  if (lostCount == 0) return;
  file.blocks = std::move(cut);
  file.blocksClaimedByNewer += lostCount;
  if (firstLost)
    file.state = JournalFileState::Overwritten;
  else if (file.state == JournalFileState::Whole)
    file.state = JournalFileState::Partial;
}

}  // namespace

void SettleSharedBlocks(const OpenVolume& volume, const EntryTree& entries, JournalFiles& files,
                        const SharedBlockLimits& limits) {
  std::vector<Claimant> claimants;
  for (auto& [inode, file] : files.byInode) {
    if (file.folder || file.ownMapCut) continue;
    Claimant claimant;
    claimant.journal = &file;
    claimant.tid = file.tid;
    claimant.deletedAt = file.deletedAt;
    claimants.push_back(std::move(claimant));
  }
  // Without a file from the journal nothing changes: deleted files with their own maps are as they always were.
  if (claimants.empty()) return;
  AddOwnMaps(volume, entries, files, claimants);

  std::vector<ClaimRun> runs;
  for (uint32_t k = 0; k < claimants.size(); ++k) AddRuns(claimants[k].file().blocks, k, runs);
  std::vector<Loss> losses = FindLosses(claimants, std::move(runs), limits);
  if (losses.empty()) return;
  std::sort(losses.begin(), losses.end(), [](const Loss& a, const Loss& b) { return a.owner < b.owner; });
  for (size_t i = 0; i < losses.size();) {
    size_t j = i;
    while (j < losses.size() && losses[j].owner == losses[i].owner) ++j;
    std::vector<Loss> own(losses.begin() + static_cast<std::ptrdiff_t>(i),
                          losses.begin() + static_cast<std::ptrdiff_t>(j));
    Claimant& claimant = claimants[losses[i].owner];
    CutBlocks(claimant.file(), own);
    if (claimant.file().blocksClaimedByNewer > 0) {
      if (claimant.journal != nullptr) {
        ++files.filesCutByNewer;
      } else {
        ++files.otherFilesCut;
        files.byInode.emplace(claimant.own.inode, std::move(claimant.own));
      }
    }
    i = j;
  }
}

}  // namespace sm::ext2
