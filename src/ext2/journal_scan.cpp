// journal_scan.cpp --- walking the whole log area of a journal, old transactions included, into a JournalIndex.
#include "ext2/journal_scan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ext2/journal_commit.h"
#include "ext2/journal_descriptor.h"
#include "ext2/journal_revoke.h"

namespace sm::ext2 {
namespace {

enum class PositionKind : uint8_t { Data, Metadata, Unreadable };

// The descriptor tag that says which file-system block a log position holds. When several descriptors name the same
// position, the newest transaction wrote it last.
struct Claim {
  uint64_t fsBlock = 0;
  uint32_t tid = 0;
  uint32_t distance = 0;  // positions after its descriptor; 0 = no claim
  bool escaped = false;
};

bool Supersedes(const Claim& challenger, const Claim& holder) {
  if (challenger.tid != holder.tid) return TidNewer(challenger.tid, holder.tid);
  // Two descriptors of one transaction naming one position cannot both be right; the nearer one was written later.
  return challenger.distance < holder.distance;
}

class LogWalker {
 public:
  LogWalker(JournalScan& scan, const JournalScanLimits& limits, uint32_t scanned)
      : scan_(scan), limits_(limits), kinds_(scanned), claims_(scanned) {}

  void Visit(uint32_t position, std::span<const uint8_t> block, bool readable) {
    PositionKind& kind = kinds_[position - scan_.area.first];
    if (!readable) {
      kind = PositionKind::Unreadable;
      ++scan_.stats.unreadableBlocks;
      return;
    }
    if (!StartsWithJournalMagic(block)) return;
    kind = PositionKind::Metadata;
    const JournalBlockHeader header = DecodeJournalBlockHeader(block);
    switch (static_cast<JournalBlockType>(header.blockType)) {
      case JournalBlockType::Descriptor:
        VisitDescriptor(position, header.sequence, block);
        break;
      case JournalBlockType::Revoke:
        VisitRevoke(header.sequence, block);
        break;
      case JournalBlockType::Commit:
        ++scan_.stats.commitBlocks;
        if (block.size() >= kJournalCommitSize) commits_.try_emplace(header.sequence, DecodeJournalCommit(block));
        break;
      default:
        ++scan_.stats.otherMetadataBlocks;
        break;
    }
  }

  void Finish() {
    std::vector<JournalCopy> copies;
    std::vector<uint32_t> tids;
    std::unordered_set<uint32_t> uncommittedTids;
    for (size_t i = 0; i < claims_.size(); ++i) {
      const Claim& claim = claims_[i];
      if (claim.distance == 0) continue;
      if (kinds_[i] == PositionKind::Metadata) {
        ++scan_.stats.copiesOverwrittenByMetadata;
        continue;
      }
      if (kinds_[i] == PositionKind::Unreadable) {
        ++scan_.stats.copiesUnreadable;
        continue;
      }
      JournalCopy copy;
      copy.fsBlock = claim.fsBlock;
      copy.journalBlock = scan_.area.first + static_cast<uint32_t>(i);
      copy.tid = claim.tid;
      copy.escaped = claim.escaped;
      if (const auto commit = commits_.find(claim.tid); commit != commits_.end()) {
        copy.committed = true;
        copy.commitSeconds = commit->second.seconds;
        copy.commitNanoseconds = commit->second.nanoseconds;
      } else {
        ++scan_.stats.copiesUncommitted;
        uncommittedTids.insert(claim.tid);
      }
      if (const auto revoke = revokes_.find(claim.fsBlock); revoke != revokes_.end())
        copy.revoked = !TidNewer(claim.tid, revoke->second);
      copies.push_back(copy);
      tids.push_back(claim.tid);
    }
    for (const auto& [tid, commit] : commits_) tids.push_back(tid);
    const uint32_t oldest = OldestTid(tids);  // also makes `tids` distinct
    scan_.stats.transactions = static_cast<uint32_t>(tids.size());
    scan_.stats.transactionsWithoutCommit = static_cast<uint32_t>(uncommittedTids.size());
    scan_.stats.copiesKept = copies.size();
    scan_.index = JournalIndex(std::move(copies), oldest);
  }

 private:
  void VisitDescriptor(uint32_t position, uint32_t tid, std::span<const uint8_t> block) {
    ++scan_.stats.descriptorBlocks;
    tags_.clear();
    DecodeDescriptorTags(block, scan_.superblock.featureIncompat, tags_);
    scan_.stats.tags += tags_.size();
    const uint32_t length = scan_.area.length();
    for (size_t k = 0; k < tags_.size(); ++k) {
      // The k-th tag's copy follows the descriptor at k + 1, wrapping from the end of the area to its start; a
      // descriptor with more tags than the log has positions would name its own position again.
      if (k + 1 >= length) {
        scan_.stats.copiesBeyondLog += tags_.size() - k;
        break;
      }
      Claim claim;
      claim.fsBlock = tags_[k].fsBlock;
      claim.tid = tid;
      claim.distance = static_cast<uint32_t>(k + 1);
      claim.escaped = (tags_[k].flags & kJournalTagEscape) != 0;
      const uint32_t slot = scan_.area.Advance(position, k + 1) - scan_.area.first;
      if (slot >= claims_.size()) {  // past the part of the log that is scanned
        ++scan_.stats.copiesBeyondLog;
        continue;
      }
      Claim& holder = claims_[slot];
      if (holder.distance == 0) {
        holder = claim;
      } else {
        ++scan_.stats.copiesOverwrittenByData;
        if (Supersedes(claim, holder)) holder = claim;
      }
    }
  }

  void VisitRevoke(uint32_t tid, std::span<const uint8_t> block) {
    ++scan_.stats.revokeBlocks;
    records_.clear();
    if (DecodeRevokeRecords(block, scan_.superblock.featureIncompat, records_) != RevokeCheck::Accepted) {
      ++scan_.stats.badRevokeBlocks;
      return;
    }
    scan_.stats.revokeRecords += records_.size();
    for (uint64_t fsBlock : records_) {
      const auto found = revokes_.find(fsBlock);
      if (found != revokes_.end()) {
        if (TidNewer(tid, found->second)) found->second = tid;
      } else if (revokes_.size() < limits_.maxRevokeRecords) {
        revokes_.emplace(fsBlock, tid);
      } else {
        scan_.stats.revokeRecordsCut = true;
      }
    }
  }

  JournalScan& scan_;
  const JournalScanLimits& limits_;
  std::vector<PositionKind> kinds_;
  std::vector<Claim> claims_;
  std::unordered_map<uint32_t, JournalCommit> commits_;  // the first commit block seen for each tid
  std::unordered_map<uint64_t, uint32_t> revokes_;       // block -> newest tid that revoked it
  std::vector<JournalTag> tags_;
  std::vector<uint64_t> records_;
};

}  // namespace

// A 128 MiB journal of 4 KiB blocks tells its progress 128 times.
constexpr uint32_t kProgressEvery = 256;

JournalScan ScanJournal(uint32_t blockSize, uint32_t journalBlocks, const ReadJournalBlockFn& read,
                        const std::atomic<bool>* stop, const JournalScanLimits& limits,
                        const JournalScanProgressFn& progress) {
  JournalScan scan;
  if (blockSize < kJournalSuperblockSize || journalBlocks == 0) {
    scan.status = JournalScanStatus::BadSuperblock;
    scan.superblockCheck = JournalSuperblockCheck::TooShort;
    return scan;
  }
  std::vector<uint8_t> block(blockSize);
  if (!read(0, block)) return scan;
  scan.superblock = DecodeJournalSuperblock(block);
  scan.superblockCheck = CheckJournalSuperblock(scan.superblock, blockSize, journalBlocks);
  if (scan.superblockCheck != JournalSuperblockCheck::Accepted) {
    scan.status = JournalScanStatus::BadSuperblock;
    return scan;
  }
  scan.area = LogAreaOf(scan.superblock);
  // Positions past the journal file's end (a superblock claiming more than the file holds) are not read, and
  // copies placed there are lost, not wrapped early.
  const uint32_t scanned = std::min({scan.area.length(), journalBlocks - scan.area.first, limits.maxLogBlocks});
  scan.stats.logCut = scanned < scan.area.length();
  LogWalker walker(scan, limits, scanned);
  for (uint32_t position = scan.area.first; position < scan.area.first + scanned; ++position) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      scan.status = JournalScanStatus::Stopped;
      return scan;
    }
    const bool readable = read(position, block);
    walker.Visit(position, block, readable);
    ++scan.stats.logBlocks;
    if (progress && scan.stats.logBlocks % kProgressEvery == 0) progress(scan.stats.logBlocks, scanned);
  }
  if (progress) progress(scan.stats.logBlocks, scanned);
  walker.Finish();
  scan.status = JournalScanStatus::Scanned;
  return scan;
}

}  // namespace sm::ext2
