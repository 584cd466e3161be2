// stop_flag.cpp --- the process-wide stop request.
#include "disk/stop_flag.h"

namespace sm {

std::atomic<bool> stopRequested{false};

}  // namespace sm
