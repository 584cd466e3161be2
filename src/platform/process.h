// process.h --- starting an outside program and waiting for its end.
#pragma once

#include <string>
#include <vector>

namespace sm {

// Starts `program` with `arguments` (argv[0] is the program path), inheriting the environment, and waits until
// it ends. Returns its exit status, 128 + the signal number when a signal ended it, or -1 when it could not be
// started at all.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace sm
