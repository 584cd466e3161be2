// progress_line.cpp --- drawing the in-place progress line.
#include "cli/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sm::cli {

// Enabled only when not quiet and stderr is a terminal; otherwise Update and Finish return at
// once.
ProgressLine::ProgressLine(bool quiet) : enabled_(!quiet && ::isatty(STDERR_FILENO)) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Update(const std::string& status, int percent) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // A call is dropped only when the percentage is unchanged and under 100 ms have passed; a
  // changed percentage always redraws.
  if (percent == lastPercent_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastPercent_ = percent;
  lastDraw_ = now;
  // The estimate gets a fraction, e.g. 45 becomes 0.45. It may return nothing early on, and then
  // no time is shown.
  const auto left = timeLeft_.Update(std::clamp(percent, 0, 100) / 100.0, now);
  const int width = 30;
  // E.g. 45% of 30 columns: 45*30/100 = 13 '#' followed by 17 '.'.
  const int filled = std::clamp(percent, 0, 100) * width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(width, '.');
  std::string text = status.substr(0, 60);
  if (left) text += "  (" + wizard::TimeLeftText(*left) + ")";
  // \r returns to column 0 and ESC[K erases the rest of the line, so a shorter status leaves no
  // old text behind.
  std::fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar.c_str(), std::clamp(percent, 0, 100), text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

// Clears only a line that was drawn, so calling it twice, or at destruction after an explicit
// Finish, prints nothing more.
void ProgressLine::Finish() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace sm::cli
