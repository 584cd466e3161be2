// command.h --- one command of salvagemeister-cli, as the dispatcher sees it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "partition/disk_context.h"

namespace sm::cli {

struct CommandContext {
  GlobalOptions global;
  CommandOptions options;
  DiskOpening opening;                          // route and --fail-sectors, parsed once
  BadSectorPrompt* badSectorPrompt = nullptr;   // who answers for --on-bad-sector ask|retry|skip
  std::optional<BadSectorAnswer> presetAnswer;  // --on-bad-sector retry-all|skip-all

  // The context of the command's disk (--disk-number), opened on first use; one per command.
  DiskContext& Disk() const;
  mutable std::shared_ptr<DiskContext> disk_;  // Disk()'s, kept for the command's life
  // The partition the command analysed (for --save-state), once it has chosen one.
  mutable std::optional<PartitionInfo> chosenPartition;
  // Set when the analysis could not read part of the volume (said on stderr; ls and tree then exit with 3).
  mutable bool analysisDamaged = false;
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
