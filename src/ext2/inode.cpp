// inode.cpp --- locating an inode on the disk and decoding the fields the engine uses.
#include "ext2/inode.h"

#include <algorithm>

#include "ext2/group_usage.h"
#include "platform/byte_order.h"

namespace sm::ext2 {

InodeFields DecodeInode(std::span<const uint8_t, kMinInodeSize> record) {
  InodeFields f;
  f.mode = loadLe16(record, 0);
  f.sizeLow = loadLe32(record, 4);
  f.mtime = loadLe32(record, 16);
  f.dtime = loadLe32(record, 20);
  f.flags = loadLe32(record, 32);
  // i_block is 15 little-endian words from offset 40.
  for (size_t i = 0; i < f.block.size(); ++i) f.block[i] = loadLe32(record, 40 + 4 * i);
  // The same bytes are also kept raw, because an extent tree's root is not laid out as 15 words.
  std::copy_n(record.begin() + 40, f.blockBytes.size(), f.blockBytes.begin());
  f.sizeHigh = loadLe32(record, 108);
  return f;
}

uint64_t InodeByteSize(const InodeFields& inode, uint32_t revLevel, bool largeFolders) {
  // Only regular files keep a high half; for folders, and on revision-0 volumes, the field is the directory ACL,
  // unless large_dir gives folders a high half too.
  const uint32_t type = inode.mode & kInodeTypeMask;
  const bool wide = type == kInodeTypeRegular || (largeFolders && type == kInodeTypeFolder);
  // For example, a regular file with sizeHigh 1 and sizeLow 16 is 4294967312 bytes on revision 1,
  // but 16 bytes on revision 0.
  if (revLevel == 0 || !wide) return inode.sizeLow;
  return (uint64_t{inode.sizeHigh} << 32) | inode.sizeLow;
}

uint64_t InodeByteSize(const InodeFields& inode, const OpenVolume& volume) {
  // large_dir is looked up among the incompat features.
  return InodeByteSize(inode, volume.revLevel, volume.features.has(kIncompatLargeDir));
}

uint8_t EntryTypeFromMode(uint16_t mode) {
  // The mode's high four bits pick the type, e.g. mode 0x41ED masks to 0x4000, a folder, which
  // gives entry type 2.
  switch (mode & kInodeTypeMask) {
    case 0x8000:
      return 1;
    case 0x4000:
      return 2;
    case 0x2000:
      return 3;
    case 0x6000:
      return 4;
    case 0x1000:
      return 5;
    case 0xC000:
      return 6;
    case 0xA000:
      return 7;
    default:
      return 0;
  }
}

std::optional<InodeLocation> LocateInode(const Ext2Volume& layout, uint32_t inodeSize,
                                         const InodeTableList& inodeTables, uint32_t inodeNumber) {
  // Inode numbers start at 1, and zero inodes per group would make the division below undefined.
  if (inodeNumber == 0 || layout.inodesPerGroup == 0) return std::nullopt;
  // For example, with 8192 per group, inode 8193 is in group 1 at index 0.
  const uint32_t group = (inodeNumber - 1) / layout.inodesPerGroup;
  if (group >= layout.groupCount || group >= inodeTables.size()) return std::nullopt;
  const uint64_t index = (inodeNumber - 1) - uint64_t{group} * layout.inodesPerGroup;
  const uint64_t byteOffset = index * inodeSize;
  InodeLocation location;
  location.sector =
      layout.partitionStartSector + uint64_t{inodeTables[group]} * layout.sectorsPerBlock + byteOffset / kSectorSize;
  location.offsetInSector = static_cast<uint32_t>(byteOffset % kSectorSize);
  return location;
}

std::optional<InodeFields> ReadInode(const OpenVolume& volume, uint32_t inodeNumber) {
  const auto location = LocateInode(volume.layout, volume.inodeSize, volume.inodeTables, inodeNumber);
  if (!location) return std::nullopt;
  // Inodes are at least 128 bytes and aligned to their size, so the first 128 never cross a sector.
  std::array<uint8_t, kSectorSize> sector{};
  ReadVolumeSectors(volume, location->sector, 1, sector);
  return DecodeInode(std::span<const uint8_t, kMinInodeSize>(sector.data() + location->offsetInSector, kMinInodeSize));
}

bool ReadInodeRecord(const OpenVolume& volume, uint32_t inodeNumber, std::vector<uint8_t>& record) {
  const auto location = LocateInode(volume.layout, volume.inodeSize, volume.inodeTables, inodeNumber);
  // Records are aligned to their size (a power of two, at most a block): one smaller than a sector lies inside
  // one, a larger one begins one.
  constexpr uint32_t kLargestBlock = 65536;
  const uint32_t size = volume.inodeSize;
  // The size must be between 128 and the largest block and a power of two, so that the alignment
  // the sector count assumes holds.
  if (!location || size < kMinInodeSize || size > kLargestBlock || (size & (size - 1)) != 0) return false;
  // For example, a 256-byte record at offset 256 of a 512-byte sector needs 1 sector, and a
  // 1024-byte record needs 2.
  const uint32_t sectors = (location->offsetInSector + volume.inodeSize + kSectorSize - 1) / kSectorSize;
  std::vector<uint8_t> buffer(uint64_t{sectors} * kSectorSize);
  ReadVolumeSectors(volume, location->sector, sectors, buffer);
  record.assign(buffer.begin() + location->offsetInSector,
                buffer.begin() + location->offsetInSector + volume.inodeSize);
  return true;
}

// mtime and size are written only when the inode lies inside the volume.
void ReadInodeSummary(const OpenVolume& volume, uint32_t inodeNumber, uint32_t& mtime, uint64_t& size) {
  const auto inode = ReadInode(volume, inodeNumber);
  if (!inode) return;
  mtime = inode->mtime;
  size = InodeByteSize(*inode, volume);
}

std::optional<InodeFields> InodeReader::Read(uint32_t inodeNumber) {
  const Ext2Volume& layout = volume_.layout;
  const auto location = LocateInode(layout, volume_.inodeSize, volume_.inodeTables, inodeNumber);
  if (!location) return std::nullopt;
  // LocateInode has already rejected a zero inodesPerGroup, so this division is defined.
  const uint32_t group = (inodeNumber - 1) / layout.inodesPerGroup;
  const uint64_t tableStart = volume_.BlockSector(volume_.inodeTables[group]);
  // A piece ends where the group's used inodes end (group_usage.h), but always takes the inode asked for.
  const uint64_t index = (inodeNumber - 1) - uint64_t{group} * layout.inodesPerGroup;
  // The piece reaches past the used count when the inode asked for lies beyond it.
  const uint64_t worthReading = std::max<uint64_t>(InodesToRead(volume_, group), index + 1);
  const uint64_t tableSectors = (worthReading * volume_.inodeSize + kSectorSize - 1) / kSectorSize;
  // Pieces are aligned to kPieceSectors from the table start, so each sector maps to one piece and
  // one slot, e.g. table sector 70 falls in the piece starting at 64.
  const uint64_t pieceStart = tableStart + (location->sector - tableStart) / kPieceSectors * kPieceSectors;
  const auto pieceSectors =
      static_cast<uint32_t>(std::min<uint64_t>(kPieceSectors, tableStart + tableSectors - pieceStart));
  // Direct-mapped: pieces whose index is equal modulo kSlots share a slot and evict each other.
  Slot& slot = slots_[(pieceStart / kPieceSectors) % kSlots];
  const size_t needed = (location->sector - pieceStart + 1) * kSectorSize;
  // A cached piece is reused only if it reaches this record's sector; one read shorter under an
  // earlier count is read again.
  if (slot.firstSector != pieceStart || slot.data.size() < needed) {
    slot.data.assign(static_cast<size_t>(pieceSectors) * kSectorSize, 0);
    ReadVolumeSectors(volume_, pieceStart, pieceSectors, slot.data);
    slot.firstSector = pieceStart;
  }
  // Byte offset of the record's first 128 bytes within the cached piece.
  const size_t offset = (location->sector - pieceStart) * kSectorSize + location->offsetInSector;
  return DecodeInode(std::span<const uint8_t, kMinInodeSize>(slot.data.data() + offset, kMinInodeSize));
}

void InodeReader::ReadSummary(uint32_t inodeNumber, uint32_t& mtime, uint64_t& size) {
  const auto inode = Read(inodeNumber);
  if (!inode) return;
  mtime = inode->mtime;
  size = InodeByteSize(*inode, volume_);
}

}  // namespace sm::ext2
