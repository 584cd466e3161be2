// recovery_state.h --- saving the analysis to a recovery-state file and restoring it in two wizard stages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ext2/ext2_workspace.h"
#include "partition/partition_list.h"
#include "reports/recovery_state_format.h"
#include "reports/state_wizard.h"

namespace sm::reports {

inline constexpr const char* kUnableToOpenFile = "Unable to open file";
inline constexpr const char* kUnableToWriteFile = "Unable to write file";
inline constexpr const char* kStateFileDamaged = "The recovery information file is damaged";
inline constexpr const char* kStateNotForThisDisk =
    "The recovery information file does not describe a volume of this disk: the disk may have been changed, or "
    "the file belongs to another disk";
inline constexpr const char* kRawLoadRefused = "This feature can not be used while running under raw recovery";
inline constexpr const char* kRawToolStripRefused =
    "This Feature can not be used while running under RAW Recovery Mode";
inline constexpr const char* kGoToStep2 = "Go to step 2 and then use this option";
inline constexpr const char* kGoToStep1Or2 = "Go to step 1 OR 2 and then use this option.";

// The name a chosen path is saved under: the name as the user gave it, with ".sav" added only when its file name
// has no extension ("state" becomes "state.sav"; "mystate.sav" and "notes.txt" stay as they are).
std::string StateFileName(const std::string& chosenPath);

enum class SaveOutcome { Saved, Cancelled, CannotOpen, CannotWrite, Refused };

// Writes the state to exactly `path` (no name rules, no dialog). Refuses (Refused, with the reason shown) a path
// that is one of the disks of the disk list or that exists and is not a regular file, before anything is written.
// Shows "Unable to open file" or "Unable to write file" (title "Salvagemeister - Linux", error icon) on failure;
// nothing on success. Changes nothing in memory.
SaveOutcome SaveRecoveryStateFile(const std::string& path, StateWizard& wizard, const PartitionList& partitions,
                                  const ext2::Ext2Workspace& workspace);

// The Save Log command: the Save As dialog, the name rules, then SaveRecoveryStateFile.
SaveOutcome SaveRecoveryState(StateWizard& wizard, const PartitionList& partitions,
                              const ext2::Ext2Workspace& workspace);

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
// anything changes, so a damaged file ("The recovery information file is damaged") changes nothing.
// Step 0: the mode, the chosen partition, the disk number and the partition list with a new partition tree; the
// wizard goes to step 1. Step 1: the mode, the chosen partition, the volume, the entries and the inode tables;
// the folder tree and the root's rows are rebuilt and the wizard goes to step 2. Other steps change nothing.
LoadOutcome LoadRecoveryStateBytes(std::span<const uint8_t> bytes, StateWizard& wizard, PartitionList& partitions,
                                   ext2::Ext2Workspace& workspace);

// Reads `path` (read-only; "Unable to open file" when it cannot be read) and restores from it.
LoadOutcome LoadRecoveryStateFile(const std::string& path, StateWizard& wizard, PartitionList& partitions,
                                  ext2::Ext2Workspace& workspace);

// The Load Log command: refused in the raw mode, else the Open dialog, then LoadRecoveryStateFile.
LoadOutcome LoadRecoveryState(StateWizard& wizard, PartitionList& partitions, ext2::Ext2Workspace& workspace);

// The tool-strip buttons 1134 (Save Log) and 1014 (Load Log), with their refusals by mode and step.
void SaveLogToolButton(StateWizard& wizard, const PartitionList& partitions, const ext2::Ext2Workspace& workspace);
void LoadLogToolButton(StateWizard& wizard, PartitionList& partitions, ext2::Ext2Workspace& workspace);

}  // namespace sm::reports
