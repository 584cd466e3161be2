// partition_search.h --- finding ext2 partitions from their superblocks when the partition tables are lost.
//
// SearchMorePartitions tests one sector per cylinder of the stored geometry, where a partition that starts one
// track after a cylinder boundary has its primary superblock, and one sector per MiB, where current tools start
// partitions; it adds what it finds to the partitions the tables gave. SearchWholeDisk tests every sector of the disk
// as a superblock copy, derives the partition start from the copy's group number, confirms it by two copies where the
// layout puts them and drops copies of a file system it has already recorded, and refills the disk context's partition
// list. Both and are worker bodies: they run to their end on the calling thread and report what they found; what the
// user is shown about it is the caller's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "disk/ext_superblock.h"
#include "partition/disk_context.h"
#include "partition/partition_list.h"

namespace sm {

// How a search ended.
struct SearchOutcome {
  uint32_t found = 0;     // partitions in the list
  bool listFull = false;  // ended at a partition the list could not hold
  bool stopped = false;   // ended by the stop request
};

// Everything a search reports while it runs. The wizard implements it by posting to the GUI thread; the command
// line prints; tests record. Calls come on the search's thread in the order they happen.
class PartitionSearchObserver : public PartitionTreeSink {
 public:
  TreeItemHandle AddPartitionNode(const std::string& label) override {
    (void)label;
    return kNoTreeItem;
  }
  virtual void DeletePartitionNode(TreeItemHandle node) { (void)node; }
  // The list now holds `count` partitions.
  virtual void OnPartitionsFound(uint32_t count) { (void)count; }
  // One partition more than the list can hold was met; the search ends there.
  virtual void OnListFull() {}
  // The whole-disk search has reached `sector` of `total` (every kRunsPerDisplayUpdate runs).
  virtual void OnSearchPosition(uint64_t sector, uint64_t total) {
    (void)sector;
    (void)total;
  }
  virtual void OnProgress(int percent) { (void)percent; }
  // The search has ended; `outcome` is also what the search returns.
  virtual void OnSearchEnded(const SearchOutcome& outcome) { (void)outcome; }
};

// The searches read superblocks with the one decoder of the program.
using SuperblockSector = ExtSuperblock;
inline SuperblockSector DecodeSuperblockSector(std::span<const uint8_t, 512> sector) {
  return DecodeExtSuperblock(sector);
}

// Why the whole-disk search rejects a sector, in the order the tests are made.
enum class CopyVerdict {
  Accepted,
  NoMagic,             // bytes 56, 57 are not 0x53 0xEF
  ZeroCount,           // blocks or inodes per group, blocks or inodes count is 0
  PerGroupAboveTotal,  // inodes per group > inodes count, or blocks per group > blocks count
  BadBlockSize,        // sectors per block is not 2, 4 or 8
  KnownVolume,         // the identifier of a partition already recorded in this run
  ZeroGroupSize,       // blocks per group × sectors per block wraps to 0
  GroupNumberTooHigh,  // above 10000
  SectorBelow65,       // c < 65
  StartBelow63,        // P = c − g × G − o below 63 (o: 2 for group 0 or 1 KiB blocks, else 0)
  TooFewGroups,        // inodes count / inodes per group < 2
  NotConfirmed,        // fewer than two copies where the layout puts them
};

const char* CopyVerdictName(CopyVerdict verdict);

// A superblock copy that passed the cheap tests: where its partition would start and how to confirm it.
struct PartitionCandidate {
  uint64_t start = 0;            // P
  uint32_t sectorsPerGroup = 0;  // G
  uint32_t sectorsPerBlock = 0;
  uint32_t groupCount = 0;  // K
  uint64_t sectorCount = 0;
};

// Tests 1 to 10 for the sector at absolute sector `c`. `knownIds` are the identifiers recorded so far.
CopyVerdict EvaluateSuperblockCopy(const SuperblockSector& sb, uint64_t c,
                                   std::span<const std::array<uint8_t, 16>> knownIds, PartitionCandidate* candidate);

// The sector of the candidate partition where the superblock copy of group `e` lies: P + 2 for group 0 whatever
// the block size, P + e × G + 2 for 1024-byte blocks, P + e × G for larger blocks.
uint64_t ConfirmationSector(const PartitionCandidate& candidate, uint32_t e);

// At most this many groups are examined when confirming (the counter is 16 bits wide).
inline constexpr uint32_t kMaxConfirmationGroups = 65536;

// The whole-disk search reads this many sectors per request when it can, and tests them as 8-sector runs.
inline constexpr uint32_t kSearchRunSectors = 8;
inline constexpr uint32_t kSearchBulkSectors = 1024;  // 512 KiB
inline constexpr uint32_t kRunsPerDisplayUpdate = 88;

// Partitions start on 1 MiB boundaries.
inline constexpr uint32_t kAlignmentSectors = 2048;

// "Search More Partitions": one sector per cylinder of the geometry stored for the disk, and one per MiB of the
// disk. The partitions listed before are kept; a partition already listed at the same start is not added again.
SearchOutcome SearchMorePartitions(DiskContext& disk, PartitionSearchObserver& observer);

// The advanced mode's search of every sector of the disk (its size as stored). Polls the context's stop request
// before every 8-sector run and clears it when it ends.
SearchOutcome SearchWholeDisk(DiskContext& disk, PartitionSearchObserver& observer);

// Adds the partitions whose primary superblock lies 2 sectors after a 1 MiB boundary below `diskSectors` and that
// are not listed yet. Polls the context's stop request (and leaves it set). Returns how many it added.
uint32_t SearchAlignedBoundaries(DiskContext& disk, uint64_t diskSectors, PartitionTreeSink* tree);

// Clips the listed partitions to `diskSectors` (when known) and reads their file systems.
void FinishPartitionList(DiskContext& disk, uint64_t diskSectors);

}  // namespace sm
