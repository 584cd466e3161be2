// recovery_context.cpp --- small helpers of the wizard's shared state.
#include "wizard/recovery_context.h"

#include <cstdlib>

namespace sm::wizard {

// Each named mode maps to its own activity-log text; None, and any other value, gives an empty
// string.
const char* ModeLogText(RecoveryMode mode) {
  switch (mode) {
    case RecoveryMode::Quick: return "QUICK";
    case RecoveryMode::Advanced: return "Advance";
    case RecoveryMode::Raw: return "Raw";
    default: return "";
  }
}

// A label of four characters or fewer gives 0. Otherwise strtoul reads the leading digits after
// the fourth character, so "Disk12x" gives 12 and "Diskx" gives 0.
uint16_t DiskNumberOfLabel(const std::string& label) {
  if (label.size() <= 4) return 0;
  return static_cast<uint16_t>(std::strtoul(label.c_str() + 4, nullptr, 10));
}

}  // namespace sm::wizard
