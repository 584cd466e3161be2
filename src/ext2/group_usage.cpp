// group_usage.cpp --- which inodes of a block group were ever used, from its (checked) descriptor.
#include "ext2/group_usage.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ext2/metadata_checksum.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr size_t kUuidOffset = 0x68;
// Read only on volumes with csum_seed; without it the metadata_csum seed comes from the UUID.
constexpr size_t kChecksumSeedOffset = 0x270;
// Offset of the stored checksum; the checksum is computed over the descriptor apart from these two
// bytes.
constexpr size_t kChecksumOffset = 0x1E;
// Each count has a low half in the first 32 bytes and a high half in the wide part, and the two
// are joined only on 64bit volumes.
constexpr size_t kFreeInodesLow = 0x0E, kFreeInodesHigh = 0x2E;
constexpr size_t kFlags = 0x12;
constexpr size_t kItableUnusedLow = 0x1C, kItableUnusedHigh = 0x32;
// The reserved inodes 1 to 11 (root, journal, lost+found, ...) lie in group 0.
constexpr uint32_t kReservedInodes = 11;

// Every function below tests metadata_csum before uninit_bg, so a volume with both bits set is
// checksummed with CRC32C.
bool Checksummed(const VolumeFeatures& features) { return (features.roCompat & kRoCompatMetadataCsum) != 0; }

}  // namespace

bool DescriptorsTellUsage(const VolumeFeatures& features) {
  return (features.roCompat & (kRoCompatGdtCsum | kRoCompatMetadataCsum)) != 0;
}

uint32_t DescriptorChecksumSeed(std::span<const uint8_t, 1024> superblock, const VolumeFeatures& features) {
  const auto uuid = superblock.subspan(kUuidOffset, 16);
  if (Checksummed(features)) {
    if (features.has(kIncompatCsumSeed)) return loadLe32(superblock, kChecksumSeedOffset);
    return Crc32c(0xFFFFFFFF, uuid);
  }
  // Only the low 16 bits count, since DescriptorChecksum narrows the seed before the CRC16.
  if ((features.roCompat & kRoCompatGdtCsum) != 0) return Crc16(0xFFFF, uuid);
  return 0;
}

uint16_t DescriptorChecksum(std::span<const uint8_t> descriptor, uint32_t group, const VolumeFeatures& features) {
  // The hash length is the descriptor size, or less if the span is shorter.
  const size_t size = std::min<size_t>(features.descriptorSize, descriptor.size());
  // A descriptor too short to hold the checksum field gets checksum 0.
  if (size < kChecksumOffset + 2) return 0;
  // The group number is hashed little-endian before the descriptor, e.g. group 258 gives the bytes
  // 02 01 00 00.
  const std::array<uint8_t, 4> groupBytes = {static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8),
                                             static_cast<uint8_t>(group >> 16), static_cast<uint8_t>(group >> 24)};
  const std::array<uint8_t, 2> zero{};
  const auto head = descriptor.first(kChecksumOffset);
  const auto tail = descriptor.subspan(kChecksumOffset + 2, size - kChecksumOffset - 2);
  if (Checksummed(features)) {
    uint32_t crc = Crc32c(features.descriptorChecksumSeed, groupBytes);
    crc = Crc32c(crc, head);
    // Under CRC32C the checksum field is hashed as two zero bytes, so the hash spans the full
    // descriptor length.
    crc = Crc32c(crc, zero);
    // Only the low 16 bits of the CRC32C are stored.
    return static_cast<uint16_t>(Crc32c(crc, tail) & 0xFFFF);
  }
  // The CRC16 path skips the checksum field instead of hashing zeros in its place.
  uint16_t crc = Crc16(static_cast<uint16_t>(features.descriptorChecksumSeed), groupBytes);
  crc = Crc16(crc, head);
  // The CRC16 covers the wide half only on 64bit volumes, as the kernel computes it.
  return features.has(kIncompat64Bit) ? Crc16(crc, tail) : crc;
}

uint32_t GroupInodesToRead(std::span<const uint8_t> descriptor, uint32_t group, const OpenVolume& volume) {
  const uint32_t all = volume.layout.inodesPerGroup;
  const VolumeFeatures& features = volume.features;
  // Without the features, or with a descriptor that cannot hold the checksum, the usage fields are
  // not believed and the whole group is read.
  if (!DescriptorsTellUsage(features) || descriptor.size() < features.descriptorSize ||
      features.descriptorSize < kChecksumOffset + 2) {
    return all;
  }
  if (loadLe16(descriptor, kChecksumOffset) != DescriptorChecksum(descriptor, group, features)) return all;
  // For example, unused low 0x0010 and high 0x0001 give 65552 on a wide descriptor, and 16
  // otherwise.
  const bool wide = features.has(kIncompat64Bit) && features.descriptorSize >= 64;
  const uint32_t unused =
      loadLe16(descriptor, kItableUnusedLow) | (wide ? uint32_t{loadLe16(descriptor, kItableUnusedHigh)} << 16 : 0);
  const uint32_t free =
      loadLe16(descriptor, kFreeInodesLow) | (wide ? uint32_t{loadLe16(descriptor, kFreeInodesHigh)} << 16 : 0);
  const bool uninit = (loadLe16(descriptor, kFlags) & kGroupInodeUninit) != 0;
  // Counts beyond the group, or more unused than free, mean the descriptor contradicts itself.
  if (unused > all || free > all || unused > free) return all;
  // INODE_UNINIT means nothing to read only outside group 0 and with every inode free; any other
  // combination reads the whole group.
  if (uninit) return group != 0 && free == all ? 0 : all;
  // bg_itable_unused counts inodes at the table's end, so the used ones lead, e.g. 8192 per group
  // with 8000 unused reads the first 192.
  const uint32_t used = all - unused;
  // Group 0 must at least cover the reserved inodes (or the whole group, if that is smaller); a
  // smaller count is not believed.
  if (group == 0 && used < std::min(kReservedInodes, all)) return all;
  return used;
}

uint32_t InodesToRead(const OpenVolume& volume, size_t group) {
  const uint32_t all = volume.layout.inodesPerGroup;
  // A group the opening recorded nothing for is read whole, and a recorded value above
  // inodesPerGroup is capped.
  return group < volume.groupInodesToRead.size() ? std::min(volume.groupInodesToRead[group], all) : all;
}

uint32_t InodesToScan(const OpenVolume& volume, size_t group) {
  const uint32_t all = volume.layout.inodesPerGroup;
  const uint32_t used = InodesToRead(volume, group);
  // With nothing past the count to probe, or no table or record size to locate it by, the whole
  // group is scanned.
  if (used >= all || group >= volume.inodeTables.size() || volume.inodeSize == 0) return all;
  // At most kProbedInodes, fewer near the table's end, e.g. 190 used of 192 probes 2.
  const uint32_t probed = std::min(kProbedInodes, all - used);
  const uint64_t firstByte = uint64_t{used} * volume.inodeSize;
  const uint64_t endByte = firstByte + uint64_t{probed} * volume.inodeSize;
  const uint64_t firstSector = firstByte / kSectorSize;
  // The probed byte range is rounded out to whole sectors, so one read covers every probed record.
  const auto sectors = static_cast<uint32_t>((endByte + kSectorSize - 1) / kSectorSize - firstSector);
  std::vector<uint8_t> bytes(static_cast<size_t>(sectors) * kSectorSize);
  if (!ReadVolumeSectors(volume, volume.BlockSector(volume.inodeTables[group]) + firstSector, sectors, bytes)) {
    return all;
  }
  // Where the first probed record starts inside the first sector read.
  const size_t start = firstByte - firstSector * kSectorSize;
  for (uint32_t i = 0; i < probed; ++i) {
    // Only the first kMinInodeSize bytes of each probed record are checked.
    const auto record = std::span<const uint8_t>(bytes).subspan(start + size_t{i} * volume.inodeSize, kMinInodeSize);
    for (uint8_t b : record) {
      // A non-zero byte marks a record written at some time, so the used count cannot be trusted
      // for this group.
      if (b != 0) return all;
    }
  }
  return used;
}

void WillReadInodeTable(const OpenVolume& volume, size_t group) {
  if (!volume.reader || group >= volume.inodeTables.size()) return;
  // Only the used part is hinted, so a group recorded as unused gives 0 bytes and no hint.
  const uint64_t bytes = uint64_t{InodesToRead(volume, group)} * volume.inodeSize;
  if (bytes != 0)
    volume.reader->WillRead(volume.BlockSector(volume.inodeTables[group]), (bytes + kSectorSize - 1) / kSectorSize);
}

}  // namespace sm::ext2
