// gpt_reader.cpp --- the primary header first, the backup when the primary is damaged.
#include "partition/gpt_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "disk/ext_superblock.h"

namespace sm {
namespace {

constexpr uint32_t kSectorBytes = kSectorSize;

// One logical sector size's attempt.
class GptAttempt {
 public:
  GptAttempt(DiskContext& disk, uint64_t diskSectors, uint32_t lbaBytes)
      : disk_(disk), lbaBytes_(lbaBytes), diskLbas_(diskSectors * kSectorBytes / lbaBytes) {
    report_.lbaBytes = lbaBytes;
  }

  // Reads and checks the header at `lba` and its entry array; the array is kept when both are sound.
  GptFault TryHeader(uint64_t lba) {
    std::vector<uint8_t> block(lbaBytes_);
    if (lba > UINT64_MAX / lbaBytes_) return GptFault::Unreadable;
    // Looking for a header asks nothing about bad sectors: every MBR disk is probed at LBA 1 and at its end.
    const bool whole =
        disk_.reader().ReadQuietly(lba * (lbaBytes_ / kSectorBytes), lbaBytes_ / kSectorBytes, block.data());
    if (!whole) std::fill(block.begin(), block.end(), 0);
    GptHeader header;
    GptFault fault = CheckGptHeader(block, lba, diskLbas_, &header);
    if (fault != GptFault::NoSignature) report_.signatureSeen = true;
    if (fault == GptFault::NoSignature && !whole) return GptFault::Unreadable;
    if (fault != GptFault::None) {
      if (fault != GptFault::NoSignature && fault != GptFault::BadHeaderSize && fault != GptFault::BadHeaderCrc)
        checkedHeader_ = header;
      return fault;
    }
    checkedHeader_ = header;
    const uint64_t arraySectors = (header.EntryArrayBytes() + kSectorBytes - 1) / kSectorBytes;
    std::vector<uint8_t> array(arraySectors * kSectorBytes);
    const bool arrayRead = disk_.reader().Read(header.entryLba * (lbaBytes_ / kSectorBytes),
                                               static_cast<uint32_t>(arraySectors), array.data());
    if (!arrayRead || !EntryArrayMatches(header, array)) return GptFault::BadEntriesCrc;
    header_ = header;
    array_ = std::move(array);
    return GptFault::None;
  }

  // The primary at LBA 1; when it is damaged, the backup where a readable primary says it is, else at the last LBA.
  void Run() {
    report_.primaryFault = TryHeader(1);
    if (report_.primaryFault == GptFault::None) {
      report_.used = GptHeaderUsed::Primary;
      report_.headerLba = 1;
      return;
    }
    std::vector<uint64_t> places;
    if (checkedHeader_ && checkedHeader_->alternateLba > 1 &&
        (diskLbas_ == 0 || checkedHeader_->alternateLba < diskLbas_))
      places.push_back(checkedHeader_->alternateLba);
    if (diskLbas_ > 2 && (places.empty() || places[0] != diskLbas_ - 1)) places.push_back(diskLbas_ - 1);
    for (uint64_t lba : places) {
      checkedHeader_.reset();
      report_.backupFault = TryHeader(lba);
      if (report_.backupFault == GptFault::None) {
        report_.used = GptHeaderUsed::Backup;
        report_.headerLba = lba;
        return;
      }
    }
  }

  // Records the entries the list takes, in entry order.
  void RecordEntries(PartitionTreeSink* tree) {
    PartitionList& list = disk_.partitions();
    const uint32_t scale = lbaBytes_ / kSectorBytes;
    for (uint32_t i = 0; i < header_.entryCount && !list.full(); ++i) {
      const GptEntry entry = DecodeGptEntry(array_, header_.entrySize, i);
      if (!entry.used()) continue;
      // An end before the start, or an LBA no disk can have, is a damaged entry.
      if (entry.lastLba < entry.firstLba || entry.lastLba >= (uint64_t{1} << 54)) {
        ++report_.entriesDamaged;
        continue;
      }
      const uint64_t start = entry.firstLba * scale;
      const uint64_t count = (entry.lastLba - entry.firstLba + 1) * scale;
      if (entry.type != kLinuxFileSystemGuid && !HoldsExtSuperblock(start)) continue;
      RecordPartition(list, start, count, tree, PartitionSource::Gpt);
    }
  }

  const GptReport& report() const { return report_; }
  GptReport& report() { return report_; }

 private:
  bool HoldsExtSuperblock(uint64_t start) {
    if (diskLbas_ != 0 && start + 2 >= diskLbas_ * (lbaBytes_ / kSectorBytes)) return false;
    std::array<uint8_t, kSectorBytes> sector{};
    disk_.reader().Read(start + 2, 1, sector.data());
    return DecodeExtSuperblock(sector).hasMagic();
  }

  DiskContext& disk_;
  const uint32_t lbaBytes_;
  const uint64_t diskLbas_;
  GptReport report_;
  std::optional<GptHeader> checkedHeader_;  // a header whose CRC held, for its AlternateLBA
  GptHeader header_;
  std::vector<uint8_t> array_;
};

}  // namespace

GptReport ReadGpt(DiskContext& disk, uint64_t diskSectors, PartitionTreeSink* tree) {
  GptAttempt attempt(disk, diskSectors, 512);
  attempt.Run();
  if (!attempt.report().read()) {
    // A disk of 4096-byte logical sectors keeps its header at byte 4096.
    GptAttempt large(disk, diskSectors, 4096);
    large.Run();
    if (large.report().read() || (!attempt.report().signatureSeen && large.report().signatureSeen)) {
      if (large.report().read()) large.RecordEntries(tree);
      return large.report();
    }
    return attempt.report();
  }
  attempt.RecordEntries(tree);
  return attempt.report();
}

}  // namespace sm
