// bad_sector_policy.h --- what to do about sectors that cannot be read: asked once, or once for all.
#pragma once

#include <atomic>
#include <mutex>

namespace sm {

enum class BadSectorAnswer : int { Retry = 0, Skip = 1, RetryAll = 2, SkipAll = 3 };

// Asks the user what to do about a failed read ("Bad Sector Encountered"). Runs on the thread that met the
// failure and blocks it until answered. Closing the question without a choice answers Skip.
class BadSectorPrompt {
 public:
  virtual ~BadSectorPrompt() = default;
  virtual BadSectorAnswer AskBadSector() = 0;
};

// The answers of one disk's readers. Without a prompt the policy answers Retry without asking. An "All" answer
// is kept and never asked again; the command line presets one from its options.
class BadSectorPolicy {
 public:
  explicit BadSectorPolicy(BadSectorPrompt* prompt = nullptr) : prompt_(prompt) {}

  void SetPrompt(BadSectorPrompt* prompt) { prompt_.store(prompt); }
  BadSectorAnswer Current() const { return static_cast<BadSectorAnswer>(answer_.load()); }
  void Store(BadSectorAnswer answer) { answer_.store(static_cast<int>(answer)); }

  // Asks (unless an "All" answer is kept), stores the answer and tells whether the failed sectors are to be read
  // once more. Two readers meeting bad sectors at once never both raise the question.
  bool DecideRetry();

 private:
  std::atomic<BadSectorPrompt*> prompt_;
  std::atomic<int> answer_{static_cast<int>(BadSectorAnswer::Retry)};
  std::mutex question_;
};

}  // namespace sm
