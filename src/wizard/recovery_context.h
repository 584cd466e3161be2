// recovery_context.h --- the wizard's shared state: which disk, partition and mode, and which step.
#pragma once

#include <cstdint>
#include <string>

#include "reports/state_wizard.h"

namespace sm::wizard {

// The chosen mode, as the recovery-state file stores it.
using RecoveryMode = reports::RecoveryMode;

// The text the activity log gives each mode.
const char* ModeLogText(RecoveryMode mode);

struct RecoveryContext {
  int32_t step = -1;  // -1 while the window is built; 0 disk and mode; 1 partition (or the raw page); 2 browse
  RecoveryMode mode = RecoveryMode::None;
  std::string diskLabel;  // "Disk" followed by the disk number
  uint16_t diskNumber = 0;
  std::string diskModel;
  uint64_t partitionSectors = 0;
  uint64_t partitionStart = 0;
  bool exitQuestionOpen = false;
  bool treeHasFocus = false;
  // The user chose the mode with a click or the keyboard: moving the pointer over the radios no longer changes it.
  bool modeChosen = false;
};

// The disk number a label names: its text after the first four characters ("Disk3" gives 3).
uint16_t DiskNumberOfLabel(const std::string& label);

}  // namespace sm::wizard
