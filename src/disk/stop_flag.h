// stop_flag.h --- the one flag that asks a stoppable search or analysis to end at its next check.
#pragma once

#include <atomic>

namespace sm {

// Set by "Stop Searching" (or Ctrl-C on the command line); polled by the whole-disk partition search once per
// 8-sector run and by the analysis. The search that polls it clears it when it ends.
extern std::atomic<bool> stopRequested;

}  // namespace sm
