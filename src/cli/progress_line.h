// progress_line.h --- progress of long work on stderr: one line updated in place on a terminal.
#pragma once

#include <chrono>
#include <string>

#include "wizard/time_left.h"

namespace sm::cli {

// Prints nothing when stderr is not a terminal or when quiet. Redraws at most ten times a second (and always
// when the percentage changes), so callers may report as often as they like. Once a task has run a little the
// line ends with the time left, estimated from the percentage (a percentage that falls back starts a new task).
class ProgressLine {
 public:
  explicit ProgressLine(bool quiet);
  ~ProgressLine();
  void Update(const std::string& status, int percent);
  // Clears the line (before normal output or at the end of the work).
  void Finish();

 private:
  bool enabled_;
  bool drawn_ = false;
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point lastDraw_{};
  wizard::TimeLeftEstimate timeLeft_;
};

}  // namespace sm::cli
