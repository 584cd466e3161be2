// journal_volume.cpp --- finding and scanning the journal of the open volume.
#include "ext2/journal_volume.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "disk/ext_superblock.h"
#include "ext2/extent_tree.h"
#include "ext2/inode.h"

namespace sm::ext2 {
namespace {

// The superblock's backup of the journal map is used only when the journal inode has this number.
constexpr uint32_t kDefaultJournalInode = 8;

// A journal map is believable when it maps block 0 and that block holds a journal superblock of the volume's
// block size.
bool LeadsToJournal(const OpenVolume& volume, const BlockList& map) {
  // An empty map, or a hole at journal block 0, gives no journal superblock to read.
  if (map.empty() || map[0] == 0) return false;
  std::vector<uint8_t> block(volume.blockSize());
  if (!ReadVolumeBlocks(volume, map[0], 1, block)) return false;
  const JournalSuperblock sb = DecodeJournalSuperblock(block);
  // Journal block numbers are 32 bits wide, so a longer map is clamped to UINT32_MAX before the
  // superblock is checked against it.
  const auto blocks = static_cast<uint32_t>(std::min<uint64_t>(map.size(), UINT32_MAX));
  return CheckJournalSuperblock(sb, volume.blockSize(), blocks) == JournalSuperblockCheck::Accepted;
}

// The journal inode rebuilt from the superblock's copy of its map: i_block[0..14], i_size_high, i_size. Whether
// the copy is an extent root is told by the extent magic it starts with.
InodeFields InodeFromBackup(const ExtSuperblock& sb) {
  InodeFields inode;
  inode.mode = kInodeTypeRegular | 0600;
  for (size_t k = 0; k < inode.block.size(); ++k) {
    inode.block[k] = sb.journalBlocks[k];
    // Each word is also stored little-endian in blockBytes, so 0x11223344 becomes 44 33 22 11, the
    // byte order an inode record has on disk.
    for (size_t b = 0; b < 4; ++b) inode.blockBytes[k * 4 + b] = static_cast<uint8_t>(sb.journalBlocks[k] >> (8 * b));
  }
  // Words 15 and 16 of the backup hold the size, high half first.
  inode.sizeHigh = sb.journalBlocks[15];
  inode.sizeLow = sb.journalBlocks[16];
  if ((sb.journalBlocks[0] & 0xFFFF) == kExtentMagic) inode.flags |= kInodeFlagExtents;
  return inode;
}

}  // namespace

std::string_view VolumeJournalStateText(VolumeJournalState state) {
  switch (state) {
    case VolumeJournalState::None:
      return "no journal";
    case VolumeJournalState::External:
      return "external journal, not read";
    case VolumeJournalState::Unreadable:
      return "journal not readable";
    case VolumeJournalState::Stopped:
      return "journal scan stopped";
    case VolumeJournalState::Scanned:
      return "journal scanned";
  }
  // Reached only for a value outside the enum.
  return "unknown";
}

uint32_t CountUnappliedTransactions(const JournalScan& scan) {
  // Nothing is counted for an unfinished scan or for an empty log (s_start 0).
  if (scan.status != JournalScanStatus::Scanned || scan.superblock.start == 0) return 0;
  std::unordered_set<uint32_t> committed;
  for (const JournalCopy& copy : scan.index.All())
    if (copy.committed) committed.insert(copy.tid);
  // Replay takes s_sequence, s_sequence + 1, ... until one is missing; the count is bounded by the copies.
  uint32_t count = 0;
  while (committed.count(scan.superblock.sequence + count) != 0) ++count;
  return count;
}

VolumeJournal OpenVolumeJournal(const OpenVolume& volume, const std::atomic<bool>* stop,
                                const JournalScanLimits& limits, const JournalScanProgressFn& progress) {
  VolumeJournal journal;
  std::array<uint8_t, kSectorSize> sector{};
  // A superblock that cannot be read makes the state Unreadable, not None.
  if (!ReadVolumeSectors(volume, volume.layout.superblockSector, 1, sector)) {
    journal.state = VolumeJournalState::Unreadable;
    return journal;
  }
  const ExtSuperblock sb = DecodeExtSuperblock(sector);
  if (!sb.hasMagic() || (sb.featureCompat & kCompatHasJournal) == 0) return journal;  // None
  if (sb.journalInode == 0 || sb.journalDevice != 0) {
    journal.state = VolumeJournalState::External;
    return journal;
  }

  // Shared, so the read callback and journalMap keep the same list alive after the struct is
  // copied.
  auto map = std::make_shared<BlockList>();
  const uint32_t inodeNumber = sb.journalInode;
  // An inode that is not a regular file leaves the map empty, so the check below falls through to
  // the backup.
  if (const auto inode = ReadInode(volume, inodeNumber); inode && (inode->mode & kInodeTypeMask) == kInodeTypeRegular)
    LoadBlockList(volume, *inode, *map);
  if (!LeadsToJournal(volume, *map) && sb.journalBackupType == 1 && inodeNumber == kDefaultJournalInode) {
    LoadBlockList(volume, InodeFromBackup(sb), *map);
    journal.fromSuperblockCopy = true;
  }
  if (!LeadsToJournal(volume, *map)) {
    journal.state = VolumeJournalState::Unreadable;
    // Cleared so that a failed backup does not report that the backup was used.
    journal.fromSuperblockCopy = false;
    return journal;
  }

  journal.journalMap = map;
  journal.journalBlocks = static_cast<uint32_t>(std::min<uint64_t>(map->size(), UINT32_MAX));
  const OpenVolume* source = &volume;
  // Holds a pointer to the volume, which is why the volume must outlive the callback. Buffers of
  // the wrong size and journal blocks mapped to 0 read as failures.
  journal.read = [source, map](uint32_t logical, std::span<uint8_t> out) {
    if (out.size() != source->blockSize()) return false;
    const uint32_t block = (*map)[logical];
    if (block == 0) return false;
    return ReadVolumeBlocks(*source, block, 1, out);
  };
  journal.scan = ScanJournal(volume.blockSize(), journal.journalBlocks, journal.read, stop, limits, progress);
  switch (journal.scan.status) {
    case JournalScanStatus::Scanned:
      journal.state = VolumeJournalState::Scanned;
      // Unapplied transactions are counted only when the volume's recover flag says the log was
      // not replayed.
      if (sb.has(kIncompatRecover)) journal.unappliedTransactions = CountUnappliedTransactions(journal.scan);
      break;
    case JournalScanStatus::Stopped:
      journal.state = VolumeJournalState::Stopped;
      break;
    // Any other scan status means the journal could not be read.
    default:
      journal.state = VolumeJournalState::Unreadable;
      break;
  }
  return journal;
}

}  // namespace sm::ext2
