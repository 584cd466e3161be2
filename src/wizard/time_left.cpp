// time_left.cpp --- how long a task has left, and the text of it.
#include "wizard/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sm::wizard {

// The rate is measured from the start point, not from the last update. For example, starting at
// 0.10 and reaching 0.30 20 s later gives done 0.20, so the time left is 20 / 0.20 × 0.70 = 70 s.
std::optional<double> TimeLeftEstimate::Update(double fraction, Clock::time_point now) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // A first call, or a fraction going backwards, restarts the measurement from this point.
  if (!started_ || fraction < lastFraction_) {
    started_ = true;
    start_ = now;
    startFraction_ = fraction;
  }
  lastFraction_ = fraction;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double done = fraction - startFraction_;
  // Nothing is given until both 2 s have passed and 1 % has been done since the start; that floor
  // also keeps the divisor away from zero.
  if (elapsed < std::chrono::duration<double>(kSettleTime).count() || done < 0.01) return std::nullopt;
  return elapsed / done * (1.0 - fraction);
}

std::string TimeLeftText(double seconds) {
  // The negated comparison also catches NaN, which becomes 0 like any negative value.
  if (!(seconds >= 0)) seconds = 0;
  char text[64];
  if (seconds < 60) {
    // The value is rounded up to a multiple of 5, never below 5: 42 s gives 45. 57 s gives 60,
    // which falls through to "about 1 min left".
    const int rounded = std::max(5, static_cast<int>(std::ceil(seconds / 5)) * 5);
    if (rounded < 60) {
      std::snprintf(text, sizeof text, "about %d s left", rounded);
      return text;
    }
  }
  // The cap of 1e7 s keeps the cast in range. For example, 7500 s gives 125 minutes, shown as
  // "about 2 h 05 min left".
  const double minutes = std::ceil(std::min(seconds, 1e7) / 60);
  if (minutes < 60) {
    std::snprintf(text, sizeof text, "about %d min left", static_cast<int>(minutes));
  } else {
    const auto whole = static_cast<long>(minutes);
    std::snprintf(text, sizeof text, "about %ld h %02ld min left", whole / 60, whole % 60);
  }
  return text;
}

std::string ProgressWithTimeLeft(int percent, const std::optional<double>& secondsLeft) {
  std::string text = std::to_string(std::clamp(percent, 0, 100)) + "%";
  if (secondsLeft) text += ", " + TimeLeftText(*secondsLeft);
  return text;
}

}  // namespace sm::wizard
