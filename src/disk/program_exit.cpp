// program_exit.cpp --- the replaceable end of the program.
#include "disk/program_exit.h"

#include <cstdlib>
#include <mutex>

namespace sm {
namespace {

std::mutex hookMutex;
ProgramExitHook currentHook;

}  // namespace

void SetProgramExitHook(ProgramExitHook hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  currentHook = std::move(hook);
}

void EndProgram(int exitCode) {
  ProgramExitHook hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    // The hook is copied under the lock and called outside it, so a hook that calls
    // SetProgramExitHook does not deadlock.
    hook = currentHook;
  }
  if (hook) {
    hook(exitCode);
    return;
  }
  // Reached only when no hook is installed.
  std::exit(exitCode);
}

}  // namespace sm
