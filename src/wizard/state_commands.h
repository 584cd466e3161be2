// state_commands.h --- Save Log and Load Log as the user meets them: the file dialogs, the refusals by mode and
// step, and the messages for what the state file's reading and writing came to.
#pragma once

#include <optional>

#include "platform/message_box.h"
#include "platform/write_target.h"
#include "reports/recovery_state.h"

namespace sm::wizard {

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

// The message for a save that did not happen (title "Salvagemeister - Linux", error icon); nothing for Saved and
// Cancelled. `refusal` says why a Refused path was refused.
std::optional<MessageRequest> SaveOutcomeMessage(reports::SaveOutcome outcome,
                                                 WriteTargetRefusal refusal = WriteTargetRefusal::None);
// The message for a load that changed nothing; nothing for a restore, a Cancel and a load on the wrong step.
std::optional<MessageRequest> LoadOutcomeMessage(reports::LoadOutcome outcome);

// The Save Log command: the Save As dialog, the name rules, the file written, and its message.
reports::SaveOutcome SaveRecoveryState(reports::StateWizard& wizard, const PartitionList& partitions,
                                       const ext2::Ext2Workspace& workspace);
// The Load Log command: refused in the raw mode, else the Open dialog, the restore, and its message.
reports::LoadOutcome LoadRecoveryState(reports::StateWizard& wizard, PartitionList& partitions,
                                       ext2::Ext2Workspace& workspace);

// The tool-strip buttons 1134 (Save Log) and 1014 (Load Log), with their refusals by mode and step.
void SaveLogToolButton(reports::StateWizard& wizard, const PartitionList& partitions,
                       const ext2::Ext2Workspace& workspace);
void LoadLogToolButton(reports::StateWizard& wizard, PartitionList& partitions, ext2::Ext2Workspace& workspace);

}  // namespace sm::wizard
