// interrupt_scope.cpp --- the SIGINT handler and the one stop flag it may reach.
#include "cli/interrupt_scope.h"

#include <csignal>

namespace sm::cli {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores to the flag");

// Both sit at namespace scope because the handler gets no context. It touches only a sig_atomic_t
// and lock-free atomics.
volatile std::sig_atomic_t interrupted = 0;
std::atomic<std::atomic<bool>*> interruptTarget{nullptr};

void OnInterrupt(int) {
  interrupted = 1;
  if (std::atomic<bool>* stop = interruptTarget.load()) stop->store(true);
}

}  // namespace

// The flag is cleared so Interrupted() reports only this scope. The target is published before the
// handler is installed, so an early signal already finds it.
InterruptScope::InterruptScope(std::atomic<bool>& stop) {
  interrupted = 0;
  interruptTarget.store(&stop);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_);
}

// The handler is restored before the target is cleared, so the handler never sees a stop flag
// whose scope has ended.
InterruptScope::~InterruptScope() {
  ::sigaction(SIGINT, &previous_, nullptr);
  interruptTarget.store(nullptr);
}

bool Interrupted() { return interrupted != 0; }

}  // namespace sm::cli
