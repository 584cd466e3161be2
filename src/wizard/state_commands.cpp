// state_commands.cpp --- the Save Log and Load Log commands and their messages.
#include "wizard/state_commands.h"

#include "platform/product.h"

namespace sm::wizard {
namespace {

using reports::LoadOutcome;
using reports::RecoveryMode;
using reports::SaveOutcome;

// The caption defaults to kFixedTitle; the tool-strip refusals pass kAppTitle instead.
MessageRequest StateError(const std::string& text, const char* caption = kFixedTitle) {
  return {text, caption, MessageIcon::Error, MessageButtons::Ok, true};
}

void Show(const std::optional<MessageRequest>& message) {
  if (message) ShowMessage(*message);
}

}  // namespace

std::optional<MessageRequest> SaveOutcomeMessage(SaveOutcome outcome, WriteTargetRefusal refusal) {
  switch (outcome) {
    case SaveOutcome::Saved:
    case SaveOutcome::Cancelled:
      return std::nullopt;
    case SaveOutcome::CannotOpen:
      return StateError(kUnableToOpenFile);
    case SaveOutcome::CannotWrite:
      // A file cut short by a full disk would be refused as damaged when loaded: said now, while the analysis
      // is still in memory and can be saved elsewhere.
      return StateError(kUnableToWriteFile);
    case SaveOutcome::Refused:
      // The text comes from the refusal reason that the writer filled in.
      return StateError(WriteTargetRefusalText(refusal));
  }
  // This line is reached only for a value outside the listed enumerators.
  return std::nullopt;
}

std::optional<MessageRequest> LoadOutcomeMessage(LoadOutcome outcome) {
  switch (outcome) {
    case LoadOutcome::PartitionsRestored:
    case LoadOutcome::EntriesRestored:
    case LoadOutcome::Cancelled:
    // A WrongStep outcome shows nothing from here.
    case LoadOutcome::WrongStep:
      return std::nullopt;
    case LoadOutcome::RawMode:
      return StateError(kRawLoadRefused);
    case LoadOutcome::CannotOpen:
      return StateError(kUnableToOpenFile);
    case LoadOutcome::Damaged:
      return StateError(kStateFileDamaged);
    case LoadOutcome::NotThisDisk:
      return StateError(kStateNotForThisDisk);
  }
  return std::nullopt;
}

SaveOutcome SaveRecoveryState(reports::StateWizard& wizard, const PartitionList& partitions,
                              const ext2::Ext2Workspace& workspace) {
  // Closing the Save As dialog returns Cancelled, with nothing written and nothing shown.
  const auto chosen = wizard.AskSaveStateFile();
  if (!chosen) return SaveOutcome::Cancelled;
  WriteTargetRefusal refusal = WriteTargetRefusal::None;
  // The chosen name goes through StateFileName before writing. The refusal starts as None and is
  // filled in by the writer only for a refused path.
  const SaveOutcome outcome =
      reports::SaveRecoveryStateFile(reports::StateFileName(*chosen), wizard, partitions, workspace, &refusal);
  Show(SaveOutcomeMessage(outcome, refusal));
  return outcome;
}

LoadOutcome LoadRecoveryState(reports::StateWizard& wizard, PartitionList& partitions, ext2::Ext2Workspace& workspace) {
  // The raw check comes before the Open dialog, so in raw mode no file is ever asked for.
  if (wizard.Mode() == RecoveryMode::Raw) {
    Show(LoadOutcomeMessage(LoadOutcome::RawMode));
    return LoadOutcome::RawMode;
  }
  const auto chosen = wizard.AskOpenStateFile();
  if (!chosen) return LoadOutcome::Cancelled;
  const LoadOutcome outcome = reports::LoadRecoveryStateFile(*chosen, wizard, partitions, workspace);
  Show(LoadOutcomeMessage(outcome));
  return outcome;
}

void SaveLogToolButton(reports::StateWizard& wizard, const PartitionList& partitions,
                       const ext2::Ext2Workspace& workspace) {
  // Raw mode is refused first, whatever the step. Only step 2 saves; any other step shows
  // kGoToStep2.
  if (wizard.Mode() == RecoveryMode::Raw) {
    ShowMessage(StateError(kRawToolStripRefused, kAppTitle));
  } else if (wizard.Step() == 2) {
    SaveRecoveryState(wizard, partitions, workspace);
  } else {
    ShowMessage(StateError(kGoToStep2, kAppTitle));
  }
}

void LoadLogToolButton(reports::StateWizard& wizard, PartitionList& partitions, ext2::Ext2Workspace& workspace) {
  // Loading mirrors saving the other way round: it is refused in raw mode and on step 2, and
  // allowed on any other step, where LoadRecoveryState repeats the raw check.
  if (wizard.Mode() == RecoveryMode::Raw) {
    ShowMessage(StateError(kRawToolStripRefused, kAppTitle));
  } else if (wizard.Step() == 2) {
    ShowMessage(StateError(kGoToStep1Or2, kAppTitle));
  } else {
    LoadRecoveryState(wizard, partitions, workspace);
  }
}

}  // namespace sm::wizard
