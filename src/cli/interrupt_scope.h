// interrupt_scope.h --- Ctrl-C as a stop request to the running task instead of the end of the program.
#pragma once

#include <signal.h>

#include <atomic>

namespace sm::cli {

// While a scope lives, SIGINT sets `stop` (the task ends at its next check, keeping what it has) and marks the
// scope interrupted; when it ends the previous handler is back. One scope at a time: a signal handler reaches
// nothing but what lies at namespace scope.
class InterruptScope {
 public:
  explicit InterruptScope(std::atomic<bool>& stop);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction previous_ {};
};

// Whether Ctrl-C came during the last (or the current) scope.
bool Interrupted();

}  // namespace sm::cli
