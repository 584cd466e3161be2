// program_exit.h --- ending the program at once, through a hook that tests and the command line replace.
#pragma once

#include <functional>

namespace sm {

// Called with the exit code where the program must end at once. The default ends the process with std::exit.
// A replacement may return (tests record the code; the command line throws): callers then give up what they
// were doing and return at once.
using ProgramExitHook = std::function<void(int exitCode)>;

// Installs `hook`; an empty function restores the default.
void SetProgramExitHook(ProgramExitHook hook);

void EndProgram(int exitCode);

}  // namespace sm
