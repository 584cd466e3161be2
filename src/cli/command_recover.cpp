// command_recover.cpp --- "recover": copy the files of a partition's folders out into a folder, as the wizard's Save
// does.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/analysis_session.h"
#include "cli/command.h"
#include "cli/interrupt_scope.h"
#include "cli/progress_line.h"
#include "cli/state_options.h"
#include "cli/terminal_prompts.h"
#include "cli/text_escape.h"
#include "disk/sector_reader.h"
#include "platform/disk_list.h"
#include "platform/write_target.h"
#include "recovery/copy_out.h"
#include "recovery/progress_texts.h"
#include "wizard/save_run_messages.h"
#include "wizard/settings_editor.h"
#include "wizard/wizard_tree.h"

namespace sm::cli {
namespace {

using recovery::CopyOutJob;
using recovery::ReplacePolicy;
using recovery::WriteErrorAnswer;

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }
// Waits for a line on stdin, looking at Ctrl-C between short waits: a signal that lands just before a blocking
// read would leave the question waiting for a line nobody types. Ctrl-C gives the empty (default) answer.
std::string AskLine(const std::string& question) {
  std::fprintf(stderr, "\n%s", question.c_str());
  std::fflush(stderr);
  std::string line;
  while (!Interrupted()) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int r = ::poll(&ready, 1, 100);
    if (r <= 0) continue;  // nothing yet, or a signal: look at the flag again
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line += c;
  }
  return {};
}

// The replace and write-error questions: on the terminal when asked to ask, else the fixed answers.
class CliCopyPrompter : public recovery::CopyOutPrompter {
 public:
  CliCopyPrompter(std::optional<ReplacePolicy> replaceAnswer, bool ask) : replaceAnswer_(replaceAnswer), ask_(ask) {}

  ReplacePolicy AskReplace(const std::string& fullPath) override {
    if (replaceAnswer_) return *replaceAnswer_;
    while (true) {
      const std::string line =
          AskLine(fullPath + "\n" + wizard::kReplaceQuestion + "\n[y] Yes  [n] No  [a] Yes to All  [o] No to All ? ");
      if (line == "y" || line == "Y") return ReplacePolicy::ReplaceYes;
      if (line == "n" || line == "N" || line.empty()) return ReplacePolicy::ReplaceNo;
      if (line == "a" || line == "A") return ReplacePolicy::ReplaceYesToAll;
      if (line == "o" || line == "O") return ReplacePolicy::ReplaceNoToAll;
    }
  }

  WriteErrorAnswer AskWriteError(const std::string& fullPath, int error) override {
    std::fprintf(stderr, "\n%s: %s\n", fullPath.c_str(), std::strerror(error));
    if (!ask_) return WriteErrorAnswer::Skip;
    while (true) {
      const std::string line = AskLine(std::string(wizard::kWriteErrorText) + "\n[a] Abort  [s] Skip ? ");
      if (line == "a" || line == "A") return WriteErrorAnswer::Abort;
      if (line == "s" || line == "S" || line.empty()) return WriteErrorAnswer::Skip;
    }
  }

 private:
  std::optional<ReplacePolicy> replaceAnswer_;
  bool ask_;
};

// The Saving dialog as one progress line: files, megabytes, percent and the time left.
class CliCopyProgress : public recovery::CopyOutObserver {
 public:
  explicit CliCopyProgress(bool quiet) : line_(quiet) {}
  void ShowFilesCounted(uint64_t filesTotal) override {
    if (filesTotal % 1024 == 0) line_.Update("Calculating File Size. Total Files : " + std::to_string(filesTotal), 0);
  }
  void ShowFile(const recovery::SavingFileFields& fields) override { files_ = fields.filesText; }
  void ShowProgress(const recovery::SavingProgressFields& fields) override {
    std::string status = "files " + files_ + "  " + fields.megabytesDone + " / " + fields.megabytesTotal;
    if (fields.timeRemaining) status += "  left " + *fields.timeRemaining;
    line_.Update(status, static_cast<int>(std::min<uint64_t>(fields.percent, 100)));
  }
  void RunRefused(recovery::CopyOutRefusal) override { line_.Finish(); }
  void CopyFinished() override { line_.Finish(); }

 private:
  ProgressLine line_;
  std::string files_;
};

// Recovering onto the disk being read overwrites the very blocks deleted files still hold.
void RefuseSameDisk(const CommandContext& context, const std::string& destination) {
  if (context.options.Has("allow-same-disk")) return;
  const std::string disk = DiskPath(context.global.diskNumber);
  if (const auto holding = DiskHoldingFolder(destination, {disk})) {
    throw CommandError{"the destination " + destination + " lies on " + *holding +
                       ", the disk being read: writing there can overwrite the deleted files being recovered. "
                       "Choose a folder on another disk, or give --allow-same-disk to write there anyway"};
  }
}

class FixedBadSectorPrompt : public BadSectorPrompt {
 public:
  explicit FixedBadSectorPrompt(BadSectorAnswer answer) : answer_(answer) {}
  BadSectorAnswer AskBadSector() override { return answer_; }

 private:
  BadSectorAnswer answer_;
};

constexpr int kExitIncomplete = 3;
constexpr int kExitInterrupted = 130;

// 1 when something could not be written, 3 when every file was dealt with but some are not whole, else 0. Files
// not replaced are kept as the user answered and do not count against the run.
int RecoverExitStatus(const CopyOutJob& job) {
  if (job.filesFailed > 0 || !job.failedFolders.empty()) return 1;
  if (!job.AllWhole()) return kExitIncomplete;
  return 0;
}

// "DD/MM/YYYY"; UsageError otherwise.
recovery::CalendarDate ParseDate(const std::string& option, const std::string& text) {
  unsigned day = 0, month = 0, year = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2u/%2u/%4u%c", &day, &month, &year, &tail) != 3 || day < 1 || day > 31 || month < 1 ||
      month > 12 || year < 1970)
    throw UsageError{"--" + option + " needs a date DD/MM/YYYY from 1970 on, not '" + text + "'"};
  return {day, month, year};
}

recovery::SaveOptions ParseSaveOptions(const CommandOptions& options) {
  recovery::SaveOptions save;
  const std::string deleted = options.Value("deleted").value_or("include");
  if (deleted == "include")
    save.deletedMode = recovery::DeletedMode::IncludeDeleted;
  else if (deleted == "exclude")
    save.deletedMode = recovery::DeletedMode::ExcludeDeleted;
  else if (deleted == "only")
    save.deletedMode = recovery::DeletedMode::DeletedOnly;
  else
    throw UsageError{"--deleted must be include, exclude or only"};

  for (const std::string& list : options.Values("ext")) {
    size_t start = 0;
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      const std::string extension = list.substr(start, comma - start);
      start = comma + 1;
      if (extension.empty()) continue;
      // The Settings dialog's rules, with its messages.
      if (save.extensions.size() >= recovery::kMaxExtensions) throw UsageError{wizard::kTooManyExtensions};
      if (extension.size() > recovery::kMaxExtensionLength) throw UsageError{wizard::kExtensionTooLong};
      if (extension.find('.') != std::string::npos) throw UsageError{wizard::kExtensionHasDot};
      if (extension.find('*') != std::string::npos) throw UsageError{wizard::kExtensionHasStar};
      if (std::find(save.extensions.begin(), save.extensions.end(), extension) == save.extensions.end())
        save.extensions.push_back(extension);
    }
  }

  // One bound alone takes the other from the dialog's defaults, as opening the Settings dialog does.
  if (options.Has("after") || options.Has("before")) {
    save.afterDate =
        options.Has("after") ? ParseDate("after", *options.Value("after")) : recovery::CalendarDate{1, 1, 1970};
    save.earlierDate =
        options.Has("before") ? ParseDate("before", *options.Value("before")) : recovery::CalendarDate{31, 12, 2099};
    // The Settings dialog switches its filter off for an inverted range; on the command line that would copy
    // everything the user meant to leave out, so the range is refused instead.
    auto order = [](const recovery::CalendarDate& d) { return std::tuple(d.year, d.month, d.day); };
    if (order(save.afterDate) > order(save.earlierDate))
      throw UsageError{"--after must not be later than --before (" + std::to_string(save.afterDate.day) + "/" +
                       std::to_string(save.afterDate.month) + "/" + std::to_string(save.afterDate.year) + " is after " +
                       std::to_string(save.earlierDate.day) + "/" + std::to_string(save.earlierDate.month) + "/" +
                       std::to_string(save.earlierDate.year) + ")"};
  }
  return save;
}

// Checks the folder named by `path` ("/" or "" for Root) and everything below it, as a click on its box does.
void CheckFolder(wizard::WizardTreeView& view, ext2::EntryTree& entries, const std::string& path) {
  const ext2::FolderTreeModel& tree = view.model();
  TreeItemHandle item = tree.topItem();
  for (const std::string& name : FolderPathNames(path)) {
    TreeItemHandle found = kNoTreeItem;
    for (TreeItemHandle child : tree.Children(item)) {
      if (tree.Text(child) == name) {
        found = child;
        break;
      }
    }
    if (found == kNoTreeItem) throw CommandError{"no folder " + path};
    item = found;
  }
  wizard::SetSubtreeCheck(view, entries, item, ext2::CheckState::Checked);
  wizard::RecomputeAncestors(view, item, wizard::CheckDirection::AfterCheck);
}

int RunRecover(const CommandContext& context) {
  const auto destination = context.options.Value("to");
  if (!destination || destination->empty()) throw UsageError{"recover needs --to DIR"};
  const recovery::SaveOptions saveOptions = ParseSaveOptions(context.options);
  RefuseSameDisk(context, *destination);

  const bool interactive = StdinIsTerminal();
  const std::string replace = context.options.Value("replace").value_or(interactive ? "ask" : "no");
  std::optional<ReplacePolicy> replaceAnswer;
  if (replace == "yes")
    replaceAnswer = ReplacePolicy::ReplaceYesToAll;
  else if (replace == "no")
    replaceAnswer = ReplacePolicy::ReplaceNoToAll;
  else if (replace != "ask")
    throw UsageError{"--replace must be ask, yes or no"};
  // Without a terminal there is nobody to ask: the unattended answers are "no" and "skip".
  if (!interactive && !replaceAnswer) replaceAnswer = ReplacePolicy::ReplaceNoToAll;

  std::unique_ptr<BadSectorPrompt> badSectorPrompt;
  if (const auto mode = context.options.Value("bad-sectors")) {
    if (*mode == "retry")
      badSectorPrompt = std::make_unique<FixedBadSectorPrompt>(BadSectorAnswer::Retry);
    else if (*mode == "skip")
      badSectorPrompt = std::make_unique<FixedBadSectorPrompt>(BadSectorAnswer::Skip);
    else if (*mode == "ask")
      badSectorPrompt = interactive ? std::make_unique<TerminalBadSectorPrompt>() : nullptr;
    else
      throw UsageError{"--bad-sectors must be ask, retry or skip"};
    if (*mode == "ask" && !interactive) badSectorPrompt = std::make_unique<FixedBadSectorPrompt>(BadSectorAnswer::Skip);
  } else if (!interactive && context.global.onBadSector == "ask") {
    badSectorPrompt = std::make_unique<FixedBadSectorPrompt>(BadSectorAnswer::Skip);
  }
  if (badSectorPrompt) context.Disk().policy().SetPrompt(badSectorPrompt.get());

  // The folder tree's view must hold the model before the analysis fills it (making the view resets the model).
  std::unique_ptr<wizard::WizardTreeView> view;
  auto makeView = [&](ext2::Ext2Workspace& w) {
    view = std::make_unique<wizard::WizardTreeView>(1, static_cast<uint16_t>(context.global.diskNumber), &w.folderTree);
  };
  auto workspace = LoadStateOption(context, "recover", true, makeView);
  if (!workspace) workspace = AnalysePartition(context, "recover", makeView);
  SaveStateOption(context, *workspace);
  std::vector<std::string> paths = context.options.Values("path");
  if (paths.empty()) paths.push_back("/");
  for (const std::string& path : paths) CheckFolder(*view, workspace->entries, path);

  CopyOutJob job;
  job.source = recovery::CopyOutSource::CheckedFolders;
  job.destinationPath = *destination;
  CliCopyProgress progress(context.global.quiet);
  CliCopyPrompter prompter(replaceAnswer, interactive);
  recovery::CopyOutEngine engine(*workspace, saveOptions, job, progress, prompter);
  {
    // Ctrl-C asks the run to stop after its current block, as the Saving dialog's Stop does: the file being
    // written is kept as NAME.partial and the summary still comes.
    InterruptScope scope(job.saveStopRequested);
    engine.StartCopyOut();
  }
  if (job.refusal != recovery::CopyOutRefusal::None)
    throw CommandError{wizard::CopyOutRefusalMessage(job.refusal, job.source).text + ": " + *destination};

  // The summary names files from the disk: each line is printed with its control characters escaped.
  SayJournalFiles(stdout, workspace->journalFiles);
  const std::string summary = recovery::CopyOutSummary(job);
  for (size_t start = 0; start < summary.size();) {
    size_t end = summary.find('\n', start);
    if (end == std::string::npos) end = summary.size();
    std::printf("%s\n", EscapeForOutput(std::string_view(summary).substr(start, end - start)).c_str());
    start = end + 1;
  }
  std::fflush(stdout);
  if (Interrupted()) {
    std::fprintf(stderr, "salvagemeister-cli: stopped by Ctrl-C\n");
    return kExitInterrupted;
  }
  const int status = RecoverExitStatus(job);
  // Folders the analysis could not read fully lost entries that were never offered for copying.
  return status == 0 && context.analysisDamaged ? kExitIncomplete : status;
}

}  // namespace

extern const Command kRecoverCommand{
    "recover",
    "recover --partition I [--search table|more|whole] | --start S [--sectors N] | --state FILE --to DIR [--lost] "
    "[--path /a/b]... [--deleted include|exclude|only] [--ext "
    "doc,xls] "
    "[--after DD/MM/YYYY] [--before DD/MM/YYYY] [--replace ask|yes|no] [--bad-sectors ask|retry|skip] "
    "[--allow-same-disk] [--save-state FILE]",
    "Analyse partition I and copy the files of the chosen folders (default: everything) into DIR, folders "
    "mirrored. Each file is written under a temporary name and renamed when complete; names that became equal "
    "once made safe get ~2, ~3, ...; a file cut short by Ctrl-C is kept as NAME.partial. Prints a summary: "
    "written whole, with zeros where the disk could not be read (by name), renamed, not replaced, failed (by "
    "name). Exit status: 0 every file written whole, 3 done but some files hold zeros for unreadable parts, were "
    "cut short or hold no data any more, 1 some file or folder could not be written or an error stopped the "
    "work, 2 bad usage, 130 stopped by Ctrl-C.",
    {{"partition", true, "index of the partition, as the partitions command lists it"},
     PartitionChoiceOptions()[1],  // --search, --start and --sectors, as the usage line names them
     PartitionChoiceOptions()[2],
     PartitionChoiceOptions()[3],
     {"to", true, "the destination folder (made when missing)"},
     {"lost", false,
      "run the lost-data search first (brings back deleted files under \"Deleted File(s)\", in their former "
      "folders and with their own names where the journal still holds them)"},
     {"path", true,
      "a folder to recover with everything below it, by folder names from the root; repeatable "
      "(default /, which includes the root folder's own files)"},
     {"deleted", true, "include (default), exclude or only: deleted files"},
     {"ext", true, "only files with these extensions (comma-separated, at most 4 characters each, any case)"},
     {"after", true, "only files modified on or after this date (local time)"},
     {"before", true, "only files modified on or before this date (local time)"},
     {"replace", true, "existing files: ask (default on a terminal), yes, or no (default otherwise)"},
     {"bad-sectors", true, "unreadable sectors: ask (default on a terminal), retry, or skip (default otherwise)"},
     {"allow-same-disk", false,
      "write into DIR even when it lies on the disk being read (this can overwrite the deleted files themselves)"},
     kStateOption,
     kSaveStateOption},
    RunRecover};

}  // namespace sm::cli
