// volume_open.cpp --- opening a partition as an ext2/ext3 volume: superblock, backup search, descriptor copies.
#include "ext2/volume_open.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ext2/superblock.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// The scan looks at 8 sectors per step, as the status line counts them, but reads many steps at once.
constexpr uint32_t kScanStepSectors = 8;
constexpr uint32_t kScanStepsPerRead = 256;

constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kDescriptorsPerSector = kSectorSize / kDescriptorSize;
constexpr uint32_t kDescriptorSectorsPerRead = 64;

// With 1 KiB blocks block 0 is the boot block and every group starts one block later.
uint64_t GroupStartAdjust(const Ext2Volume& layout) { return layout.sectorsPerBlock == 2 ? 2 : 0; }

}  // namespace

bool SearchBackupSuperblock(OpenVolume& volume, uint32_t startSector, uint32_t sectorCount,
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
        if (sectorNumber > UINT32_MAX || !ValidateSuperblock(static_cast<uint32_t>(sectorNumber), sector, candidate)) {
          continue;
        }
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

bool LoadInodeTableList(OpenVolume& volume) {
  const Ext2Volume& layout = volume.layout;
  const uint32_t groups = layout.groupCount;
  std::vector<uint8_t> buffer(static_cast<size_t>(kDescriptorSectorsPerRead) * kSectorSize);
  const uint64_t partitionEnd = uint64_t{layout.partitionStartSector} + layout.partitionSectorCount;
  for (uint32_t copy = 0; copy < groups; ++copy) {
    const uint64_t firstSector = DescriptorCopySector(layout, copy);
    // A copy that would begin past the partition's end belongs to whatever follows it, not to this volume; a
    // damaged superblock claiming billions of groups would otherwise keep the opening busy for hours.
    if (layout.partitionSectorCount != 0 && firstSector >= partitionEnd) break;
    volume.inodeTables.clear();
    uint32_t previous = 0;
    bool rejected = false;
    for (uint64_t sectorIndex = 0; !rejected && volume.inodeTables.size() < groups;
         sectorIndex += kDescriptorSectorsPerRead) {
      const uint64_t sectorsLeft =
          (groups - volume.inodeTables.size() + kDescriptorsPerSector - 1) / kDescriptorsPerSector;
      const uint32_t sectors = static_cast<uint32_t>(std::min<uint64_t>(sectorsLeft, kDescriptorSectorsPerRead));
      ReadVolumeSectors(volume, firstSector + sectorIndex, sectors, buffer);
      const uint32_t inRun = sectors * kDescriptorsPerSector;
      for (uint32_t d = 0; d < inRun && volume.inodeTables.size() < groups; ++d) {
        // bg_inode_table, at offset 8 of the 32-byte descriptor.
        const uint32_t inodeTable = loadLe32(buffer, d * kDescriptorSize + 8);
        if (inodeTable <= previous) {
          rejected = true;
          break;
        }
        volume.inodeTables.push_back(inodeTable);
        previous = inodeTable;
      }
    }
    if (!rejected && volume.inodeTables.size() == groups) {
      volume.layout.descriptorSector = static_cast<uint32_t>(firstSector);
      return true;
    }
  }
  volume.inodeTables.clear();
  return false;
}

OpenOutcome OpenExt2Volume(OpenVolume& volume, SectorReader& reader, uint32_t partitionStart, uint32_t partitionSectors,
                           AnalysisObserver& observer) {
  OpenOutcome outcome;
  volume.reader = &reader;
  volume.layout.partitionStartSector = partitionStart;
  volume.layout.partitionSectorCount = partitionSectors;
  std::array<uint8_t, kSectorSize> sector{};
  const uint64_t primary = uint64_t{partitionStart} + kPrimarySuperblockOffset;
  ReadVolumeSectors(volume, primary, 1, sector);
  outcome.primaryCheck = primary <= UINT32_MAX ? CheckSuperblock(static_cast<uint32_t>(primary), sector, volume)
                                               : SuperblockCheck::BadMagic;
  const bool primaryOk = outcome.primaryCheck == SuperblockCheck::Accepted;
  if (!primaryOk && !SearchBackupSuperblock(volume, partitionStart, partitionSectors, observer)) {
    outcome.result = OpenResult::NoSuperblock;
    return outcome;
  }
  if (!LoadInodeTableList(volume)) outcome.result = OpenResult::NoDescriptors;
  return outcome;
}

}  // namespace sm::ext2
