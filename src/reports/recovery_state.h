// recovery_state.h --- saving the analysis to a recovery-state file and restoring it in two wizard stages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ext2/ext2_workspace.h"
#include "partition/partition_list.h"
#include "platform/write_target.h"
#include "reports/recovery_state_format.h"
#include "reports/state_wizard.h"

namespace sm::reports {

// The name a chosen path is saved under: the name as the user gave it, with ".sav" added only when its file name
// has no extension ("state" becomes "state.sav"; "mystate.sav" and "notes.txt" stay as they are).
std::string StateFileName(const std::string& chosenPath);

enum class SaveOutcome { Saved, Cancelled, CannotOpen, CannotWrite, Refused };

// Writes the state to exactly `path` (no name rules, no dialog). Refuses (Refused, with the reason left in
// `refusal`) a path that is one of the disks of the disk list or that exists and is not a regular file, before
// anything is written. Changes nothing in memory. The caller tells the user.
SaveOutcome SaveRecoveryStateFile(const std::string& path, StateWizard& wizard, const PartitionList& partitions,
                                  const ext2::Ext2Workspace& workspace, WriteTargetRefusal* refusal = nullptr);

enum class LoadOutcome {
  PartitionsRestored,
  EntriesRestored,
  Cancelled,
  RawMode,
  CannotOpen,
  Damaged,
  WrongStep,
  NotThisDisk,  // the volume it describes is not on the disk read now
};

// Restores from a file's bytes according to the wizard's step. The whole file is decoded and checked before
// anything changes, so a damaged file (Damaged) changes nothing. The caller tells the user.
// Step 0: the mode, the chosen partition, the disk number and the partition list with a new partition tree; the
// wizard goes to step 1. Step 1: the mode, the chosen partition, the volume, the entries and the inode tables;
// the folder tree and the root's rows are rebuilt and the wizard goes to step 2. Other steps change nothing.
LoadOutcome LoadRecoveryStateBytes(std::span<const uint8_t> bytes, StateWizard& wizard, PartitionList& partitions,
                                   ext2::Ext2Workspace& workspace);

// Reads `path` (read-only; CannotOpen when it cannot be read) and restores from it.
LoadOutcome LoadRecoveryStateFile(const std::string& path, StateWizard& wizard, PartitionList& partitions,
                                  ext2::Ext2Workspace& workspace);

}  // namespace sm::reports
