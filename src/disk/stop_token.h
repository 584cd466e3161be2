// stop_token.h --- a request to end a long task at its next check, shared by the task and whoever may stop it.
#pragma once

#include <atomic>

namespace sm {

class StopToken {
 public:
  void Request() { requested_.store(true); }  // lock-free: a signal handler may call it
  bool Requested() const { return requested_.load(); }
  void Clear() { requested_.store(false); }
  // The flag itself, for code that polls an atomic.
  std::atomic<bool>& flag() { return requested_; }
  const std::atomic<bool>& flag() const { return requested_; }

 private:
  std::atomic<bool> requested_{false};
};

}  // namespace sm
