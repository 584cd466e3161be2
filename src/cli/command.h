// command.h --- one command of salvagemeister-cli, as the dispatcher sees it.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace sm::cli {

struct CommandContext {
  GlobalOptions global;
  CommandOptions options;
};

struct Command {
  std::string name;
  std::string synopsis;  // e.g. "partitions" or "ls --partition I [--lost] [--path /a/b] [--recursive]"
  std::string summary;   // one line for --help
  std::vector<OptionSpec> options;
  // Returns the exit status; throws UsageError or CommandError.
  int (*run)(const CommandContext& context);
};

// The commands, in the order --help lists them. Each command lives in a command_<name>.cpp of its own and adds
// its entry to the table in commands.cpp.
const std::vector<Command>& AllCommands();

// Disk `diskNumber` of the disk list opens for reading; CommandError naming the cause otherwise.
void RequireReadableDisk(size_t diskNumber);

}  // namespace sm::cli
