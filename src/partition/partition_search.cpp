// partition_search.cpp --- the cylinder-by-cylinder and the whole-disk superblock searches.
#include "partition/partition_search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "disk/disk_store.h"
#include "disk/registry_text.h"
#include "partition/partition_table_walk.h"
#include "platform/byte_order.h"

namespace sm {
namespace {

constexpr uint32_t kSectorBytes = kSectorSize;
constexpr uint32_t kFirstCandidateSector = 65;  // the primary superblock of a partition at sector 63
constexpr uint32_t kStepFor255Heads = 255 * 63;
constexpr uint32_t kMaxGroupNumber = 10000;
constexpr uint32_t kMinPartitionStart = 63;

bool HasMagic(const uint8_t* sector) { return sector[56] == 0x53 && sector[57] == 0xEF; }

// Stored numbers are read as 32-bit unsigned values, as the searches compute with them.
uint32_t ReadStoredU32(const char* key, size_t diskNumber) {
  return static_cast<uint32_t>(ParseStoredNumber(ReadRegistryText(key, DiskLabel(diskNumber))));
}

class WholeDiskScan {
 public:
  WholeDiskScan(DiskContext& disk, uint64_t totalSectors, PartitionSearchObserver& observer)
      : disk_(disk),
        reader_(disk.reader()),
        total_(totalSectors),
        observer_(observer),
        bulk_(size_t{kSearchBulkSectors} * kSectorBytes) {
    ids_.reserve(kMaxPartitions);
  }

  // False when the stop request ended the scan.
  bool Run() {
    uint64_t r = 0;
    // One thread reads and tests in stretches that stay in the processor's cache; the kernel, told the reads go in
    // order, reads the disk ahead of them. A read-ahead thread of our own cost more in hand-overs than it saved: on
    // a cached image it made the search half again as slow as `cat`, and on a cold one it gained a tenth, which the
    // kernel's own read-ahead gains as well.
    const InOrderReads inOrder(reader_);
    auto runsFrom = [this](uint64_t at) {
      const uint64_t runsLeft = (total_ - at + kSearchRunSectors - 1) / kSearchRunSectors;
      return static_cast<uint32_t>(std::min<uint64_t>(kSearchBulkSectors / kSearchRunSectors, runsLeft));
    };
    while (r < total_) {
      // A stretch of up to 512 KiB is read at once; the last run is read whole even past sector T − 1.
      const uint32_t runs = runsFrom(r);
      const bool bulkRead = reader_.ReadQuietly(r, runs * kSearchRunSectors, bulk_.data());
      for (uint32_t i = 0; i < runs; ++i, r += kSearchRunSectors) {
        if (disk_.stop().Requested()) return false;
        const uint8_t* data = run_.data();
        if (bulkRead)
          data = bulk_.data() + size_t{i} * run_.size();
        else
          reader_.Read(r, kSearchRunSectors, run_.data());  // the bad-sector policy, per run
        if (++reads_ == kRunsPerDisplayUpdate) {
          ShowProgress(r);
          reads_ = 0;
        }
        if (!TestRun(data, r)) return true;
      }
    }
    return true;
  }

  bool listFull() const { return listFull_; }

 private:
  void ShowProgress(uint64_t r) {
    observer_.OnSearchPosition(r, total_);
    const auto percent = static_cast<unsigned __int128>(r) * 100 / total_;
    observer_.OnProgress(static_cast<int>(std::min<unsigned __int128>(percent, 100)));
  }

  // Tests the 8 sectors of the run at r; false when the search must end (the list is full).
  bool TestRun(const uint8_t* data, uint64_t r) {
    for (uint32_t i = 0; i < kSearchRunSectors; ++i) {
      const uint8_t* sector = data + size_t{i} * kSectorBytes;
      if (!HasMagic(sector)) continue;  // test 1 before decoding: nearly every sector ends here
      const uint64_t c = r + i;
      const SuperblockSector sb = DecodeSuperblockSector(std::span<const uint8_t, 512>(sector, kSectorBytes));
      PartitionCandidate candidate;
      if (EvaluateSuperblockCopy(sb, c, ids_, &candidate) != CopyVerdict::Accepted) continue;
      if (!Confirm(candidate)) continue;
      PartitionList& list = disk_.partitions();
      if (list.full()) {
        listFull_ = true;
        observer_.OnListFull();
        return false;
      }
      RecordPartition(list, candidate.start, candidate.sectorCount, &observer_, PartitionSource::Search);
      ids_.push_back(sb.uuid);
      observer_.OnPartitionsFound(list.partitionCount);
    }
    return true;
  }

  // Test 11: two superblock copies where the candidate's layout puts them. The buffer is cleared before each
  // read, so a sector that cannot be read never counts as a copy.
  bool Confirm(const PartitionCandidate& candidate) {
    const uint32_t groups = std::min(candidate.groupCount, kMaxConfirmationGroups);
    uint32_t hits = 0;
    std::array<uint8_t, kSectorBytes> sector{};
    for (uint32_t e = 0; e < groups; ++e) {
      sector.fill(0);
      reader_.Read(ConfirmationSector(candidate, e), 1, sector.data());
      if (HasMagic(sector.data()) && ++hits == 2) return true;
    }
    return false;
  }

  DiskContext& disk_;
  SectorReader& reader_;
  const uint64_t total_;
  PartitionSearchObserver& observer_;
  std::vector<uint8_t> bulk_;
  std::array<uint8_t, kSearchRunSectors * kSectorBytes> run_{};
  std::vector<std::array<uint8_t, 16>> ids_;  // indexed like the partition list
  uint32_t reads_ = 0;
  bool listFull_ = false;
};

}  // namespace

const char* CopyVerdictName(CopyVerdict verdict) {
  switch (verdict) {
    case CopyVerdict::Accepted:
      return "accepted";
    case CopyVerdict::NoMagic:
      return "no superblock magic";
    case CopyVerdict::ZeroCount:
      return "a count is zero";
    case CopyVerdict::PerGroupAboveTotal:
      return "per-group count above the total";
    case CopyVerdict::BadBlockSize:
      return "block size not 1, 2 or 4 KiB";
    case CopyVerdict::KnownVolume:
      return "volume already recorded";
    case CopyVerdict::ZeroGroupSize:
      return "group size is zero";
    case CopyVerdict::GroupNumberTooHigh:
      return "group number above 10000";
    case CopyVerdict::SectorBelow65:
      return "sector below 65";
    case CopyVerdict::StartBelow63:
      return "partition start below 63";
    case CopyVerdict::TooFewGroups:
      return "fewer than two groups";
    case CopyVerdict::NotConfirmed:
      return "not confirmed by a second copy";
  }
  return "?";
}

CopyVerdict EvaluateSuperblockCopy(const SuperblockSector& sb, uint64_t c,
                                   std::span<const std::array<uint8_t, 16>> knownIds, PartitionCandidate* candidate) {
  if (!sb.hasMagic()) return CopyVerdict::NoMagic;
  if (sb.blocksPerGroup == 0 || sb.inodesPerGroup == 0 || sb.BlocksCount() == 0 || sb.inodesCount == 0)
    return CopyVerdict::ZeroCount;
  if (sb.inodesPerGroup > sb.inodesCount || sb.blocksPerGroup > sb.BlocksCount())
    return CopyVerdict::PerGroupAboveTotal;
  const uint32_t spb = sb.SectorsPerBlock();
  if (spb != 2 && spb != 4 && spb != 8) return CopyVerdict::BadBlockSize;
  for (const auto& id : knownIds)
    if (id == sb.uuid) return CopyVerdict::KnownVolume;
  const uint32_t sectorsPerGroup = sb.blocksPerGroup * spb;
  if (sectorsPerGroup == 0) return CopyVerdict::ZeroGroupSize;
  const uint32_t g = sb.blockGroupNumber;
  if (g > kMaxGroupNumber) return CopyVerdict::GroupNumberTooHigh;
  if (c < kFirstCandidateSector) return CopyVerdict::SectorBelow65;
  // Where the partition starts if this copy lies where its group puts it: group 0's superblock is 1024 bytes in
  // whatever the block size; a later group's copy opens its group, one block in with 1 KiB blocks (block 0 holds
  // the boot record) and at the group's first sector with larger blocks.
  const uint64_t offset = uint64_t{g} * sectorsPerGroup + (g == 0 || spb == 2 ? 2 : 0);
  if (offset > c || c - offset < kMinPartitionStart) return CopyVerdict::StartBelow63;
  const uint64_t start = c - offset;
  const uint32_t groups = sb.inodesCount / sb.inodesPerGroup;
  if (groups < 2) return CopyVerdict::TooFewGroups;
  if (candidate) *candidate = {start, sectorsPerGroup, spb, groups, sb.VolumeSectors()};
  return CopyVerdict::Accepted;
}

uint64_t ConfirmationSector(const PartitionCandidate& candidate, uint32_t e) {
  // Group 0's superblock is 1024 bytes into the partition for every block size; the copies of later groups
  // open their group, which starts one block in with 1024-byte blocks.
  if (e == 0) return candidate.start + 2;
  return candidate.start + uint64_t{e} * candidate.sectorsPerGroup + (candidate.sectorsPerBlock == 2 ? 2 : 0);
}

namespace {

// A primary superblock (group 0) with a block size the program reads.
bool IsPrimarySuperblock(const SuperblockSector& sb) {
  const uint32_t spb = sb.SectorsPerBlock();
  return sb.hasMagic() && sb.blockGroupNumber == 0 && (spb == 2 || spb == 4 || spb == 8);
}

// The candidate sectors of Search More Partitions in ascending order, each once: the cylinder starts of the stored
// geometry (sector 65 + k × step) and the 1 MiB boundaries (sector 2 + k × 2048, from 2048 on).
class CandidateSectors {
 public:
  CandidateSectors(uint32_t cylinderCandidates, uint64_t cylinderStep, uint64_t diskSectors)
      : cylinders_(cylinderCandidates), step_(cylinderStep) {
    aligned_ = diskSectors > kAlignmentSectors + 2 ? (diskSectors - 3) / kAlignmentSectors : 0;
  }
  uint64_t total() const { return cylinders_ + aligned_; }
  uint64_t done() const { return k_ + m_; }
  bool Next(uint64_t* sector) {
    const bool haveCylinder = k_ < cylinders_, haveAligned = m_ < aligned_;
    if (!haveCylinder && !haveAligned) return false;
    const uint64_t cylinder = haveCylinder ? kFirstCandidateSector + k_ * step_ : UINT64_MAX;
    const uint64_t aligned = haveAligned ? (m_ + 1) * kAlignmentSectors + 2 : UINT64_MAX;
    *sector = std::min(cylinder, aligned);
    // A sector that is both is tested once; a zero step repeats sector 65, as a broken geometry gives.
    if (cylinder == *sector) ++k_;
    if (aligned == *sector && (cylinder != *sector || step_ != 0)) ++m_;
    return true;
  }

 private:
  uint64_t cylinders_, step_, aligned_ = 0;
  uint64_t k_ = 0, m_ = 0;
};

}  // namespace

SearchOutcome SearchMorePartitions(DiskContext& disk, PartitionSearchObserver& observer) {
  SearchOutcome outcome;
  PartitionList& list = disk.partitions();
  // The partitions the tables gave stay listed, with their nodes.

  const size_t diskNumber = disk.diskNumber();
  const uint32_t cylinders = ReadStoredU32(kCylinderKey, diskNumber);
  const uint32_t sectorsPerTrack = ReadStoredU32(kSectorsPerTrackKey, diskNumber);
  const uint32_t heads = ReadStoredU32(kHeadKey, diskNumber);
  // Other track sizes are taken as 255 heads of 63 sectors over the same number of sectors.
  uint64_t step = kStepFor255Heads;
  uint32_t cylinderCandidates = static_cast<uint32_t>(uint64_t{sectorsPerTrack} * heads * cylinders / kStepFor255Heads);
  if (sectorsPerTrack == 63) {
    step = uint64_t{heads} * 63;
    cylinderCandidates = cylinders;
  }
  const uint64_t diskSectors = disk.reader().SectorCount().value_or(uint64_t{sectorsPerTrack} * heads * cylinders);
  CandidateSectors candidates(cylinderCandidates, step, diskSectors);

  std::array<uint8_t, kSectorBytes> sector{};
  uint64_t s = 0;
  int shown = -1;
  while (candidates.Next(&s)) {
    if (disk.stop().Requested()) {
      outcome.stopped = true;
      break;
    }
    const int percent = static_cast<int>(100 * (candidates.done() - 1) / candidates.total());
    if (percent != shown) observer.OnProgress(shown = percent);
    sector.fill(0);
    disk.reader().Read(s, 1, sector.data());  // a sector that cannot be read reads as zeros: no superblock
    const SuperblockSector sb = DecodeSuperblockSector(sector);
    if (!IsPrimarySuperblock(sb) || HasPartitionAt(list, s - 2)) continue;
    if (list.full()) {
      outcome.listFull = true;
      observer.OnListFull();
      break;
    }
    RecordPartition(list, s - 2, sb.VolumeSectors(), &observer, PartitionSource::Search);
  }
  disk.stop().Clear();
  FinishPartitionList(disk, disk.reader().SectorCount().value_or(0));
  outcome.found = list.partitionCount;
  observer.OnSearchEnded(outcome);
  return outcome;
}

uint32_t SearchAlignedBoundaries(DiskContext& disk, uint64_t diskSectors, PartitionTreeSink* tree) {
  PartitionList& list = disk.partitions();
  CandidateSectors candidates(0, 0, diskSectors);
  std::array<uint8_t, kSectorBytes> sector{};
  uint32_t added = 0;
  uint64_t s = 0;
  while (candidates.Next(&s) && !disk.stop().Requested() && !list.full()) {
    sector.fill(0);
    disk.reader().Read(s, 1, sector.data());
    const SuperblockSector sb = DecodeSuperblockSector(sector);
    if (!IsPrimarySuperblock(sb) || HasPartitionAt(list, s - 2)) continue;
    RecordPartition(list, s - 2, sb.VolumeSectors(), tree, PartitionSource::Search);
    ++added;
  }
  return added;
}

void FinishPartitionList(DiskContext& disk, uint64_t diskSectors) {
  if (diskSectors != 0) ClipPartitionsToDisk(disk.partitions(), diskSectors);
  IdentifyFileSystems(disk);
}

SearchOutcome SearchWholeDisk(DiskContext& disk, PartitionSearchObserver& observer) {
  SearchOutcome outcome;
  PartitionList& list = disk.partitions();
  list.partitionCount = 0;
  const int64_t totalSectors =
      ParseStoredNumber(ReadRegistryText("SV WINDOWS\\Size", DiskLabel(disk.diskNumber()))) / 512;
  observer.OnPartitionsFound(list.partitionCount);
  if (totalSectors > 0) {
    WholeDiskScan scan(disk, static_cast<uint64_t>(totalSectors), observer);
    outcome.stopped = !scan.Run();
    outcome.listFull = scan.listFull();
  }
  disk.stop().Clear();
  FinishPartitionList(disk, disk.reader().SectorCount().value_or(totalSectors > 0 ? uint64_t(totalSectors) : 0));
  outcome.found = list.partitionCount;
  observer.OnSearchEnded(outcome);
  return outcome;
}

}  // namespace sm
