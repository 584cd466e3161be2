// commands.cpp --- the table of salvagemeister-cli's commands.
#include "cli/command.h"

namespace sm::cli {

extern const Command kDisksCommand;
extern const Command kPartitionsCommand;
extern const Command kRegisterInstallCommand;
extern const Command kLsCommand;
extern const Command kRecoverCommand;
extern const Command kTreeCommand;
extern const Command kCarveCommand;

// A function-local static, so the table is built on the first call, from copies of the command
// objects defined in the command files. This order is the order --help lists them in, and
// FindCommand takes the first matching name.
const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      kDisksCommand,   kPartitionsCommand, kRegisterInstallCommand, kLsCommand,
      kRecoverCommand, kTreeCommand,       kCarveCommand,
  };
  return commands;
}

}  // namespace sm::cli
