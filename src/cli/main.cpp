// main.cpp --- salvagemeister-cli: recovery from ext2/ext3 disks and images without a display.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/disk_enumeration_cli.h"
#include "cli/terminal_prompts.h"
#include "disk/sector_reader.h"
#include "platform/disk_list.h"
#include "platform/fault_injection.h"
#include "wizard/engine_texts.h"

namespace sm::cli {
namespace {

// Prefixes every error line and appears in the usage text.
const char* kProgram = "salvagemeister-cli";

// Global options are fixed text; the command part comes from AllCommands(), so a command added to
// that table appears here with its option table.
void PrintHelp() {
  std::printf("Usage: %s [OPTIONS] COMMAND [COMMAND OPTIONS]\n\n", kProgram);
  std::printf("Reads disks and disk images for reading only; nothing is ever written to them.\n\n");
  std::printf("Options (before or after the command word):\n");
  std::printf("  --disk PATH            a disk image or block device; repeatable, the first is disk 0.\n");
  std::printf("                         Without it: SALVAGEMEISTER_DISKS, else the machine's disks.\n");
  std::printf("  --disk-number N        the disk of the list to work on (default 0)\n");
  std::printf("  --quiet                no progress output\n");
  std::printf("  --tsv                  tab-separated output under a header line\n");
  std::printf("  --on-bad-sector MODE   what to do with unreadable sectors: ask (the default on a terminal),\n");
  std::printf("                         retry, skip, retry-all or skip-all. Without a terminal, ask means\n");
  std::printf("                         retry-all\n");
  std::printf("  --fail-sectors SPEC    make sectors fail to read, for demonstrations: \"100-107,2000\" (disk 0)\n");
  std::printf("                         or \"1:5-9;0:100\" (disk:ranges groups separated by ';')\n");
  std::printf("  --help                 this text\n\nCommands:\n");
  for (const auto& command : AllCommands()) {
    std::printf("  %s\n      %s\n", command.synopsis.c_str(), command.summary.c_str());
    for (const auto& option : command.options)
      std::printf("      --%s%s  %s\n", option.name.c_str(), option.takesValue ? " VALUE" : "", option.help.c_str());
  }
  std::printf("\nExit status: 0 on success, 1 on an error (the cause on stderr; for recover and carve also a file\n");
  std::printf("that could not be written), 2 on bad usage, 3 when recover or carve finished but some files are not\n");
  std::printf("whole, 130 when stopped by Ctrl-C.\n");
}

// Exact, case-sensitive name match; nullptr for an unknown word, which the caller turns into a
// usage error.
const Command* FindCommand(const std::string& name) {
  for (const auto& command : AllCommands())
    if (command.name == name) return &command;
  return nullptr;
}

// Global options may stand anywhere; the command's own options are checked against its table once the command
// word is known.
void ParseCommandLine(int argc, char** argv, GlobalOptions* global, const Command** command, CommandOptions* options) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::pair<std::string, size_t>> pending;  // command options seen before the command word
  // Advances i past the value, so the loop does not read the value as an option; at the end of
  // args it throws instead.
  auto needValue = [&](size_t& i, const std::string& name) -> std::string {
    if (i + 1 >= args.size()) throw UsageError{"--" + name + " needs a value"};
    return args[++i];
  };
  std::vector<std::string> commandArgs;
  // Global options are taken wherever they stand. Every other word starting with "--" is deferred
  // to commandArgs. A bare word becomes the command word only while no command is known and
  // nothing has been deferred yet. E.g. "--tsv ls --partition 1" gives tsv, command ls and
  // deferred "--partition 1"; "--partition 1 tree" defers all three words and ends in "no command
  // given".
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--disk")
      global->disks.push_back(needValue(i, "disk"));
    else if (a == "--disk-number")
      global->diskNumber = ParseUnsignedOption("disk-number", needValue(i, "disk-number"));
    else if (a == "--quiet")
      global->quiet = true;
    else if (a == "--tsv")
      global->tsv = true;
    else if (a == "--help" || a == "-h")
      global->help = true;
    else if (a == "--fail-sectors")
      global->failSectors = needValue(i, "fail-sectors");
    else if (a == "--on-bad-sector")
      global->onBadSector = needValue(i, "on-bad-sector");
    else if (a.rfind("--", 0) == 0)
      commandArgs.push_back(a);
    else if (!*command && commandArgs.empty()) {
      *command = FindCommand(a);
      if (!*command) throw UsageError{"unknown command '" + a + "'"};
    } else {
      commandArgs.push_back(a);
    }
  }
  // Help wins over the missing-command check, but an unknown command word has already thrown
  // inside the loop.
  if (global->help) return;
  if (!*command) throw UsageError{"no command given"};
  for (size_t i = 0; i < commandArgs.size(); ++i) {
    const std::string& a = commandArgs[i];
    // A bare word here has no option before it to take it as a value, e.g. the 5 in "ls 5".
    if (a.rfind("--", 0) != 0) throw UsageError{"unexpected argument '" + a + "'"};
    const std::string name = a.substr(2);
    const OptionSpec* spec = nullptr;
    for (const auto& o : (*command)->options)
      if (o.name == name) spec = &o;
    if (!spec) throw UsageError{"unknown option '" + a + "' for " + (*command)->name};
    if (spec->takesValue) {
      // A following word that starts with "--" is never taken as a value, so an option value
      // cannot begin with two dashes.
      if (i + 1 >= commandArgs.size() || commandArgs[i + 1].rfind("--", 0) == 0) throw UsageError{a + " needs a value"};
      options->Set(name, commandArgs[++i]);
    } else {
      // Flags are stored with an empty value; commands test them with Has().
      options->Set(name, "");
    }
  }
}

// Only with --disk: the list replaces the disk list for this process and is exported joined by ':'
// for the programs it starts. E.g. "--disk a.img --disk b.img" exports "a.img:b.img".
void ApplyGlobalOptions(const GlobalOptions& global) {
  if (!global.disks.empty()) {
    SetDiskListOverride(global.disks);
    // Helper programs and libraries the program starts learn the disk list from the environment.
    std::string joined;
    for (const auto& d : global.disks) joined += (joined.empty() ? "" : ":") + d;
    ::setenv("SALVAGEMEISTER_DISKS", joined.c_str(), 1);
  }
}

// The reading route and the injected faults, parsed once: the environment variable carries the set only to the
// helper programs and libraries the program starts.
DiskOpening ParseDiskOpening(const GlobalOptions& global) {
  DiskOpening opening;
  opening.route = RouteOfPlatform();
  // disk32.dll is looked for where the disk enumeration looks for it: beside the helper programs.
  opening.installFolder = HelperFolder();
  // A bad spec is a usage error (exit 2). A good one is also exported so that started programs
  // inject the same faults. Without --fail-sectors, the faults are read from that environment
  // variable instead.
  if (!global.failSectors.empty()) {
    std::string error;
    auto faults = ParseFaultSpec(global.failSectors, &error);
    if (!faults) throw UsageError{"--fail-sectors: " + error};
    opening.faults = std::move(*faults);
    ::setenv(kFaultSpecVariable, global.failSectors.c_str(), 1);
  } else {
    opening.faults = FaultsFromEnvironment();
  }
  return opening;
}

// Only retry-all and skip-all become a preset answer, stored in the disk's policy when the disk
// opens. Retry, skip and ask leave it empty and are handled by the prompt chosen in Main. Any
// other word is a usage error.
std::optional<BadSectorAnswer> PresetAnswer(const GlobalOptions& global) {
  const std::string& mode = global.onBadSector;
  if (mode == "retry-all") return BadSectorAnswer::RetryAll;
  if (mode == "skip-all") return BadSectorAnswer::SkipAll;
  if (mode == "retry" || mode == "skip" || mode == "ask") {
    // Asked (or answered by the terminal prompt) at each failed run.
    return std::nullopt;
  }
  throw UsageError{"--on-bad-sector must be ask, retry, skip, retry-all or skip-all"};
}

// Gives the same answer to every question, for --on-bad-sector retry or skip, so no terminal is
// asked.
class FixedBadSectorAnswer : public BadSectorPrompt {
 public:
  explicit FixedBadSectorAnswer(BadSectorAnswer answer) : answer_(answer) {}
  BadSectorAnswer AskBadSector() override { return answer_; }

 private:
  BadSectorAnswer answer_;
};

// The presenter and prompts live on Main's stack, so they outlive the command that uses them. Help
// returns before any global option is applied. The disk list and environment are set before
// ParseDiskOpening and before the command opens any disk.
int Main(int argc, char** argv) {
  GlobalOptions global;
  const Command* command = nullptr;
  CommandOptions options;
  StderrMessagePresenter presenter;
  TerminalBadSectorPrompt terminalPrompt;
  FixedBadSectorAnswer retryPrompt(BadSectorAnswer::Retry), skipPrompt(BadSectorAnswer::Skip);
  try {
    ParseCommandLine(argc, argv, &global, &command, &options);
    if (global.help) {
      PrintHelp();
      return 0;
    }
    ApplyGlobalOptions(global);
    CommandContext context{global, options};
    context.presetAnswer = PresetAnswer(global);
    context.opening = ParseDiskOpening(global);
    SetMessagePresenter(&presenter);
    // Retry and skip get fixed prompts. Every other mode uses the terminal prompt: ask, and the
    // -all modes whose preset answer goes into the policy.
    context.badSectorPrompt = global.onBadSector == "retry"  ? static_cast<BadSectorPrompt*>(&retryPrompt)
                              : global.onBadSector == "skip" ? static_cast<BadSectorPrompt*>(&skipPrompt)
                                                             : &terminalPrompt;
    // Statuses 3 and 130 come only from the command's own return; stdout is flushed so buffered
    // output is out before the status is returned.
    int status = command->run(context);
    std::fflush(stdout);
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, e.message.c_str(), kProgram);
    return 2;
  } catch (const CommandError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.message.c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: Out Of Memory\n", kProgram);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}

}  // namespace

// Opens the disk on the first call and keeps it in disk_, even through a const context. Later
// calls return the same DiskContext. The prompt and any preset answer are set on its policy before
// the first read. A missing disk32 library or export becomes the wizard's message as a
// CommandError.
DiskContext& CommandContext::Disk() const {
  if (!disk_) {
    disk_ = std::shared_ptr<DiskContext>(OpenDiskContext(global.diskNumber, opening));
    disk_->policy().SetPrompt(badSectorPrompt);
    if (presetAnswer) disk_->policy().Store(*presetAnswer);
    if (disk_->routeProblem() == RouteProblem::LibraryMissing) throw CommandError{wizard::kDisk32Missing};
    if (disk_->routeProblem() == RouteProblem::ExportMissing) throw CommandError{wizard::kDisk32ExportMissing};
  }
  return *disk_;
}

// Gives a clear error before any analysis. An empty path means the list has no such disk, and for
// disk 0 the hint is --disk. The descriptor is only a probe and is closed at once; the reading
// itself goes through Disk().
void RequireReadableDisk(size_t diskNumber) {
  std::string path = DiskPath(diskNumber);
  if (path.empty())
    throw CommandError{diskNumber == 0 ? "no disk to read: give one with --disk PATH"
                                       : "the disk list has no disk " + std::to_string(diskNumber)};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // EACCES and EPERM get the sudo / disk-group hint; every other open failure reports strerror.
  if (fd < 0 && (errno == EACCES || errno == EPERM))
    throw CommandError{"cannot open disk '" + path +
                       "': permission denied: run it with sudo or as a member of the disk group"};
  if (fd < 0) throw CommandError{"cannot open disk '" + path + "': " + std::strerror(errno)};
  ::close(fd);
}

}  // namespace sm::cli

// Only forwards to Main, which turns every handled error into an exit status.
int main(int argc, char** argv) { return sm::cli::Main(argc, argv); }
