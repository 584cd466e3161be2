// commands.cpp --- the table of salvagemeister-cli's commands.
#include "cli/command.h"

namespace sm::cli {

extern const Command kDisksCommand;
extern const Command kPartitionsCommand;
extern const Command kRegisterInstallCommand;
extern const Command kLsCommand;
extern const Command kRecoverCommand;

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      kDisksCommand,
      kPartitionsCommand,
      kRegisterInstallCommand,
      kLsCommand,
      kRecoverCommand,
  };
  return commands;
}

}  // namespace sm::cli
