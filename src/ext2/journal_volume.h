// journal_volume.h --- finding and scanning the journal of the open volume: inode 8 (or the superblock's copy of
// its map), read through the volume's sector reader so that bad sectors follow the user's policy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ext2/block_list.h"
#include "ext2/ext2_volume.h"
#include "ext2/journal_scan.h"

namespace sm::ext2 {

enum class VolumeJournalState {
  None,        // the volume has no journal (ext2): nothing changes
  External,    // the journal lives on another device: not read
  Unreadable,  // neither the journal inode nor the superblock's copy of its map leads to a journal superblock
  Stopped,     // the scan was stopped
  Scanned,
};

std::string_view VolumeJournalStateText(VolumeJournalState state);

struct VolumeJournal {
  VolumeJournalState state = VolumeJournalState::None;
  bool fromSuperblockCopy = false;  // inode 8 was damaged; its map came from s_jnl_blocks
  uint32_t journalBlocks = 0;       // the journal file's length in blocks
  // Journal block n is file-system block journalMap[n]. Shared with `read`, which outlives copies of this struct.
  std::shared_ptr<const BlockList> journalMap;
  ReadJournalBlockFn read;  // reads journal blocks through the volume's reader
  JournalScan scan;
  // The volume says it needs recovery (it was not cleanly unmounted) and its log holds this many committed
  // transactions from its start on that were never written home: what is read from the volume is older than
  // them. They are not applied here; nothing is written.
  uint32_t unappliedTransactions = 0;
};

// The committed transactions of the live part of a scanned log (from s_sequence on, while each next one is
// there), 0 when the log is empty (s_start 0).
uint32_t CountUnappliedTransactions(const JournalScan& scan);

// Finds the journal (s_journal_inum, normally 8, through its block map or extent tree; when that gives no journal
// superblock and the superblock keeps a backup of the map, through that) and scans its whole log area. Nothing is
// written anywhere. `volume` must outlive the result's `read`. `stop` may be null; `progress` is told how far the
// scan of the log has come.
VolumeJournal OpenVolumeJournal(const OpenVolume& volume, const std::atomic<bool>* stop = nullptr,
                                const JournalScanLimits& limits = {}, const JournalScanProgressFn& progress = {});

}  // namespace sm::ext2
