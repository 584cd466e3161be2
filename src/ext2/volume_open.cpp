// volume_open.cpp --- opening a partition as an ext2/ext3 volume: superblock, backup search, descriptor copies.
#include "ext2/volume_open.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "ext2/group_usage.h"
#include "ext2/metadata_checksum.h"
#include "ext2/superblock.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// The scan looks at 8 sectors per step, as the status line counts them, but reads many steps at once.
constexpr uint32_t kScanStepSectors = 8;
constexpr uint32_t kScanStepsPerRead = 256;

constexpr uint32_t kDescriptorSectorsPerRead = 64;

// With 1 KiB blocks block 0 is the boot block and every group starts one block later.
uint64_t GroupStartAdjust(const Ext2Volume& layout) { return layout.sectorsPerBlock == 2 ? 2 : 0; }

}  // namespace

void ReadSuperblockTail(OpenVolume& volume, AnalysisObserver& observer) {
  const bool checksummed = (volume.features.roCompat & kRoCompatMetadataCsum) != 0;
  const bool sparse2 = (volume.features.compat & kCompatSparseSuper2) != 0;
  const bool usage = DescriptorsTellUsage(volume.features);
  if (!checksummed && !sparse2 && !usage) return;
  std::array<uint8_t, 1024> superblock{};
  if (!ReadVolumeSectors(volume, volume.layout.superblockSector, 2, superblock)) return;
  volume.features.descriptorChecksumSeed = DescriptorChecksumSeed(superblock, volume.features);
  if (sparse2) {
    // s_backup_bgs, in the superblock's second sector.
    volume.features.backupGroups = {loadLe32(superblock, 0x24C), loadLe32(superblock, 0x250)};
  }
  if (checksummed && !SuperblockChecksumMatches(superblock)) {
    observer.AppendLog("The superblock's checksum does not match its contents; its fields are read all the same.\r\n");
  }
}

bool SearchBackupSuperblock(OpenVolume& volume, uint64_t startSector, uint64_t sectorCount,
                            AnalysisObserver& observer) {
  observer.ShowProgressDisplay();
  std::vector<uint8_t> buffer(static_cast<size_t>(kScanStepSectors) * kScanStepsPerRead * kSectorSize);
  for (uint64_t runStart = 0; runStart < sectorCount; runStart += kScanStepSectors * kScanStepsPerRead) {
    const uint64_t stepsLeft = (sectorCount - runStart + kScanStepSectors - 1) / kScanStepSectors;
    const uint32_t steps = static_cast<uint32_t>(std::min<uint64_t>(stepsLeft, kScanStepsPerRead));
    // The last step may reach past the partition's end; it is read all the same.
    ReadVolumeSectors(volume, startSector + runStart, steps * kScanStepSectors, buffer);
    for (uint32_t step = 0; step < steps; ++step) {
      const uint64_t k = runStart + uint64_t{step} * kScanStepSectors;
      observer.SetStatus("Searching Critical Information " + std::to_string(k) + "/" + std::to_string(sectorCount));
      observer.SetProgress(static_cast<int>(std::min<uint64_t>(k * 100 / sectorCount, 99)));
      for (uint32_t i = 0; i < kScanStepSectors; ++i) {
        const size_t offset = (static_cast<size_t>(step) * kScanStepSectors + i) * kSectorSize;
        std::span<const uint8_t, kSectorSize> sector(buffer.data() + offset, kSectorSize);
        if (sector[56] != 0x53 || sector[57] != 0xEF) continue;
        const uint64_t sectorNumber = startSector + k + i;
        OpenVolume candidate = volume;
        if (!ValidateSuperblock(sectorNumber, sector, candidate)) continue;
        const uint64_t group = DecodeSuperblock(sector).blockGroupNumber;
        if (group == 0) continue;
        const Ext2Volume& l = candidate.layout;
        const uint64_t groupStart = startSector + group * l.blocksPerGroup * l.sectorsPerBlock + GroupStartAdjust(l);
        if (groupStart == sectorNumber) {
          volume = candidate;
          return true;
        }
      }
    }
  }
  return false;
}

uint64_t DescriptorCopySector(const Ext2Volume& layout, uint32_t copy) {
  return layout.partitionStartSector + layout.sectorsPerBlock +
         uint64_t{copy} * layout.blocksPerGroup * layout.sectorsPerBlock + GroupStartAdjust(layout);
}

bool GroupHasSuperblock(const OpenVolume& volume, uint64_t group) {
  if (group == 0) return true;
  if ((volume.features.compat & kCompatSparseSuper2) != 0) {
    return group == volume.features.backupGroups[0] || group == volume.features.backupGroups[1];
  }
  if ((volume.features.roCompat & kRoCompatSparseSuper) == 0) return true;
  for (uint64_t base : {3, 5, 7}) {
    uint64_t power = 1;
    while (power < group) power *= base;
    if (power == group) return true;
  }
  return group == 1;
}

namespace {

// Reads the descriptors of one copy into `tables`, `count` of them from `firstSector` on, and beside them how many
// inodes of each group are worth reading into `toRead`. False when a read descriptor is not plausible: its inode
// table must be non-zero, inside the volume and, unless flex_bg lets the tables lie anywhere, after the previous
// group's.
bool ReadDescriptorRun(const OpenVolume& volume, uint64_t firstSector, uint32_t count, InodeTableList& tables,
                       std::vector<uint32_t>& toRead) {
  const uint32_t descriptorSize = volume.features.descriptorSize;
  const bool wide = volume.features.has(kIncompat64Bit) && descriptorSize >= 64;
  const bool anyOrder = volume.features.has(kIncompatFlexBg);
  const uint32_t perSector = std::max<uint32_t>(kSectorSize / descriptorSize, 1);
  const uint32_t sectorsPerDescriptor = std::max<uint32_t>(descriptorSize / kSectorSize, 1);
  std::vector<uint8_t> buffer(static_cast<size_t>(kDescriptorSectorsPerRead) * kSectorSize);
  uint32_t done = 0;
  for (uint64_t sectorIndex = 0; done < count; sectorIndex += kDescriptorSectorsPerRead) {
    const uint64_t sectorsLeft = (uint64_t{count - done} + perSector - 1) / perSector * sectorsPerDescriptor;
    const uint32_t sectors = static_cast<uint32_t>(std::min<uint64_t>(sectorsLeft, kDescriptorSectorsPerRead));
    ReadVolumeSectors(volume, firstSector + sectorIndex, sectors, buffer);
    const uint32_t inRun = sectors * kSectorSize / descriptorSize;
    for (uint32_t d = 0; d < inRun && done < count; ++d, ++done) {
      // bg_inode_table at offset 8, its high half at offset 0x28 of a 64-byte descriptor.
      const size_t at = size_t{d} * descriptorSize;
      const uint64_t high = wide ? loadLe32(buffer, at + 0x28) : 0;
      const uint64_t inodeTable = (high << 32) | loadLe32(buffer, at + 8);
      const uint64_t previous = tables.empty() ? 0 : tables.back();
      if (inodeTable == 0 || inodeTable >= volume.layout.blocksCount) return false;
      if (!anyOrder && inodeTable <= previous) return false;
      const auto group = static_cast<uint32_t>(tables.size());
      tables.push_back(inodeTable);
      toRead.push_back(GroupInodesToRead(std::span<const uint8_t>(buffer).subspan(at, descriptorSize), group, volume));
    }
  }
  return true;
}

// meta_bg: the descriptors of each run of (block size / descriptor size) groups from s_first_meta_bg on lie in
// the first block of the run's first group (after its superblock, if it has one), with copies in the run's second
// and last groups; the groups before keep the classic table after the superblock.
bool LoadMetaBgTables(OpenVolume& volume) {
  const Ext2Volume& layout = volume.layout;
  const uint32_t groups = layout.groupCount;
  const uint32_t perBlock = volume.blockSize() / volume.features.descriptorSize;
  const uint64_t classicGroups = std::min<uint64_t>(uint64_t{volume.features.firstMetaBg} * perBlock, groups);
  const uint64_t firstDataBlock = layout.sectorsPerBlock == 2 ? 1 : 0;
  volume.inodeTables.clear();
  volume.groupInodesToRead.clear();
  if (classicGroups > 0 &&
      !ReadDescriptorRun(volume, DescriptorCopySector(layout, 0), static_cast<uint32_t>(classicGroups),
                         volume.inodeTables, volume.groupInodesToRead)) {
    return false;
  }
  const uint64_t partitionEnd = uint64_t{layout.partitionStartSector} + layout.partitionSectorCount;
  for (uint64_t group = classicGroups; group < groups; group += perBlock) {
    // As for the classic copies: a meta group past the partition's end is not this volume's.
    if (layout.partitionSectorCount != 0 &&
        volume.BlockSector(firstDataBlock + group * layout.blocksPerGroup) >= partitionEnd) {
      return false;
    }
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(perBlock, groups - group));
    bool read = false;
    for (const uint64_t copyGroup : {group, group + 1, group + perBlock - 1}) {
      if (copyGroup >= groups) continue;
      const uint64_t block =
          firstDataBlock + copyGroup * layout.blocksPerGroup + (GroupHasSuperblock(volume, copyGroup) ? 1 : 0);
      const size_t kept = volume.inodeTables.size();
      if (ReadDescriptorRun(volume, volume.BlockSector(block), count, volume.inodeTables, volume.groupInodesToRead)) {
        read = true;
        break;
      }
      volume.inodeTables.resize(kept);
      volume.groupInodesToRead.resize(kept);
    }
    if (!read) return false;
  }
  volume.layout.descriptorSector = DescriptorCopySector(layout, 0);
  return true;
}

}  // namespace

bool LoadInodeTableList(OpenVolume& volume) {
  const Ext2Volume& layout = volume.layout;
  const uint32_t groups = layout.groupCount;
  if (volume.features.has(kIncompatMetaBg)) {
    if (LoadMetaBgTables(volume)) return true;
    volume.inodeTables.clear();
    volume.groupInodesToRead.clear();
    return false;
  }
  const uint64_t partitionEnd = uint64_t{layout.partitionStartSector} + layout.partitionSectorCount;
  for (uint32_t copy = 0; copy < groups; ++copy) {
    const uint64_t firstSector = DescriptorCopySector(layout, copy);
    // A copy that would begin past the partition's end belongs to whatever follows it, not to this volume; a
    // damaged superblock claiming billions of groups would otherwise keep the opening busy for hours.
    if (layout.partitionSectorCount != 0 && firstSector >= partitionEnd) break;
    if (copy != 0 && !GroupHasSuperblock(volume, copy)) continue;
    volume.inodeTables.clear();
    volume.groupInodesToRead.clear();
    if (ReadDescriptorRun(volume, firstSector, groups, volume.inodeTables, volume.groupInodesToRead)) {
      volume.layout.descriptorSector = firstSector;
      return true;
    }
  }
  volume.inodeTables.clear();
  volume.groupInodesToRead.clear();
  return false;
}

OpenOutcome OpenExt2Volume(OpenVolume& volume, SectorReader& reader, uint64_t partitionStart, uint64_t partitionSectors,
                           AnalysisObserver& observer) {
  OpenOutcome outcome;
  volume.reader = &reader;
  volume.layout.partitionStartSector = partitionStart;
  volume.layout.partitionSectorCount = partitionSectors;
  std::array<uint8_t, kSectorSize> sector{};
  const uint64_t primary = uint64_t{partitionStart} + kPrimarySuperblockOffset;
  ReadVolumeSectors(volume, primary, 1, sector);
  outcome.primaryCheck = CheckSuperblock(primary, sector, volume);
  if (outcome.primaryCheck == SuperblockCheck::UnsupportedFeatures) {
    // Every backup carries the same features: scanning for one would only take time.
    outcome.result = OpenResult::UnsupportedFeatures;
    outcome.unsupportedIncompat = DecodeSuperblock(sector).featureIncompat & ~kIncompatReadable;
    return outcome;
  }
  const bool primaryOk = outcome.primaryCheck == SuperblockCheck::Accepted;
  if (!primaryOk && !SearchBackupSuperblock(volume, partitionStart, partitionSectors, observer)) {
    outcome.result = OpenResult::NoSuperblock;
    return outcome;
  }
  ReadSuperblockTail(volume, observer);
  const uint32_t unknownRoCompat = volume.features.roCompat & ~kRoCompatKnown;
  if (unknownRoCompat != 0) {
    observer.AppendLog("Read-only features this program does not know, read all the same: " +
                       RoCompatFeatureNames(unknownRoCompat) + "\r\n");
  }
  try {
    if (!LoadInodeTableList(volume)) outcome.result = OpenResult::NoDescriptors;
  } catch (const std::bad_alloc&) {
    // The list of inode-table locations grows with the group count the superblock claims. Refused with a reason
    // instead of ending the program (which used to print a line and exit with status 0).
    outcome.result = OpenResult::OutOfMemory;
    outcome.noTableHeld = volume.inodeTables.empty();
    InodeTableList().swap(volume.inodeTables);
  }
  return outcome;
}

}  // namespace sm::ext2
