// time_left.h --- how long a task has left, from how far it has come and how long that took, and the text of it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace sm::wizard {

// Follows one task's progress. The estimate is the time taken so far scaled by what is left; it is given only
// once the task has run a little (kSettleTime and 1 %), so that the first, noisy moments show nothing. A fraction
// lower than the last one seen means a new task (or a new phase): the estimate starts over.
class TimeLeftEstimate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSettleTime{2};

  // Records that the task has done `fraction` (0 to 1) at `now`; returns the seconds left, or nullopt while too
  // early to tell.
  std::optional<double> Update(double fraction, Clock::time_point now);
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  Clock::time_point start_{};
  double startFraction_ = 0;
  double lastFraction_ = 0;
};

// "about 40 s left", "about 3 min left", "about 2 h 05 min left"; seconds are rounded up to 5 s below a minute,
// minutes up to whole minutes.
std::string TimeLeftText(double seconds);

// The progress bar's text: "42%" (as the bar shows it by itself) followed by the time left once there is one.
std::string ProgressWithTimeLeft(int percent, const std::optional<double>& secondsLeft);

}  // namespace sm::wizard
