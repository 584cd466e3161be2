// analysis_session.cpp --- choosing the partition, analysing it, and the optional lost-data search.
#include "cli/analysis_session.h"

#include <cstdio>

#include "cli/disk_enumeration_cli.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/partition_search.h"
#include "partition/partition_table_walk.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "wizard/engine_texts.h"

namespace sm::cli {

// The percent is not changed here; each redraw pairs the new text with the last percent given.
void CliAnalysisProgress::SetStatus(const std::string& text) {
  status_ = text;
  progress_.Update(status_, percent_);
}

// The percent is stored before SetStatus so that its redraw already shows the step's own percent.
void CliAnalysisProgress::OnLostSearchStep(ext2::LostSearchStep step, int percent) {
  percent_ = percent;
  SetStatus(wizard::LostSearchStepText(step));
}

// The text is only kept; AnalysePartition throws it as a CommandError once the progress line is
// closed.
void CliAnalysisProgress::OnOpenFailed(const ext2::OpenOutcome& outcome) { failure = wizard::OpenFailureText(outcome); }

void SayNoPartitionInTables() {
  ShowMessage({wizard::kNoPartitionInTables, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
}

namespace {

// A search's progress as one line on stderr.
class SearchProgress : public PartitionSearchObserver {
 public:
  explicit SearchProgress(bool quiet) : line_(quiet) {}
  // Until the first position arrives the line reads "Searching Partitions"; percent and text are
  // kept apart so either update redraws both.
  void OnSearchPosition(uint64_t sector, uint64_t total) override {
    status_ = wizard::SearchPositionText(sector, total);
    line_.Update(status_, percent_);
  }
  void OnProgress(int percent) override {
    percent_ = percent;
    line_.Update(status_, percent_);
  }
  void Finish() { line_.Finish(); }

 private:
  ProgressLine line_;
  std::string status_ = "Searching Partitions";
  int percent_ = 0;
};

// The partition the options name: --start S [--sectors N], or index I of the tables' list or of a search's list.
PartitionInfo ChoosePartition(const CommandContext& context, const std::string& command) {
  const CommandOptions& o = context.options;
  DiskContext& disk = context.Disk();
  // With --start, first must lie below the disk's size, and a disk that cannot tell its size
  // counts as 0 sectors, so every start is refused. Without --sectors the partition runs to the
  // end: on a 1000-sector disk, --start 200 gives 800 sectors.
  if (const auto start = o.Value("start")) {
    if (o.Has("partition") || o.Has("search"))
      throw UsageError{command + ": --start replaces --partition and --search"};
    const uint64_t first = ParseUnsignedOption("start", *start);
    const uint64_t diskSectors = disk.reader().SectorCount().value_or(0);
    if (first >= diskSectors)
      throw CommandError{"--start " + std::to_string(first) + " lies past the end of the disk (" +
                         std::to_string(diskSectors) + " sectors)"};
    uint64_t sectors = diskSectors - first;
    if (const auto given = o.Value("sectors")) sectors = ParseUnsignedOption("sectors", *given);
    PartitionInfo chosen;
    chosen.startSector = first;
    chosen.sectorCount = sectors;
    return chosen;
  }
  if (o.Has("sectors")) throw UsageError{command + ": --sectors goes with --start"};
  const auto partitionText = o.Value("partition");
  if (!partitionText) throw UsageError{command + " needs --partition I or --start S"};
  const uint64_t index = ParseUnsignedOption("partition", *partitionText);
  const std::string search = o.Value("search").value_or("table");
  const PartitionList& partitions = disk.partitions();
  if (search == "table") {
    // No partition found only brings up the message; the index check below then ends the command.
    if (WalkPartitionTables(disk, nullptr) == 0) SayNoPartitionInTables();
  } else if (search == "more" || search == "whole") {
    // The searches take the geometry and size the enumeration stores, as the partitions command's do, so that an
    // index means the same partition in both.
    RequireListedDisk(context.global.diskNumber);
    SearchProgress progress(context.global.quiet);
    if (search == "more")
      SearchMorePartitions(disk, progress);
    else
      SearchWholeDisk(disk, progress);
    progress.Finish();
  } else {
    throw UsageError{"--search must be table, more or whole"};
  }
  // The index is checked after the list has been filled by the chosen walk or search, e.g. "no
  // partition 3 (the tables list 2)".
  if (index >= partitions.partitionCount) {
    const std::string listed = search == "table" ? "the tables list " : "the search found ";
    throw CommandError{"no partition " + std::to_string(index) + " (" + listed +
                       std::to_string(partitions.partitionCount) + ")"};
  }
  return partitions.records[index];
}

}  // namespace

// What the analysis could not read, on stderr: a listing that looks complete must not hide it.
void SayDamage(const ext2::DamageReport& damage) {
  // Only the kept notes are printed; when the total is larger, the rest is counted: total 12 with
  // 10 notes ends with "and 2 more".
  if (damage.empty()) return;
  std::fprintf(stderr, "salvagemeister-cli: %llu damaged part(s) of the volume could not be read:\n",
               static_cast<unsigned long long>(damage.total));
  for (const ext2::DamageNote& note : damage.notes) std::fprintf(stderr, "  %s\n", ext2::DamageNoteText(note).c_str());
  if (damage.total > damage.notes.size())
    std::fprintf(stderr, "  and %llu more\n", static_cast<unsigned long long>(damage.total - damage.notes.size()));
}

void SayJournalFiles(std::FILE* out, const ext2::JournalFiles& files) {
  if (files.journalState == ext2::VolumeJournalState::None) return;
  std::fprintf(out, "%s\n", wizard::JournalFilesText(files).c_str());
}

const std::vector<OptionSpec>& PartitionChoiceOptions() {
  // Built once on first call; the returned reference stays valid for the program's life.
  static const std::vector<OptionSpec> options = {
      {"partition", true, "index of the partition, as the partitions command lists it (with the same --search)"},
      {"search", true, "where the index points: table (default), more or whole, as for the partitions command"},
      {"start", true, "the partition's first sector instead of an index (a volume no table or search lists)"},
      {"sectors", true, "with --start: the partition's length in sectors (default: to the end of the disk)"},
  };
  return options;
}

std::vector<OptionSpec> WithPartitionChoice(std::vector<OptionSpec> others) {
  // The partition options come first, then the command's own options, in the order given.
  std::vector<OptionSpec> options = PartitionChoiceOptions();
  options.insert(options.end(), others.begin(), others.end());
  return options;
}

std::unique_ptr<ext2::Ext2Workspace> AnalysePartition(const CommandContext& context, const std::string& command,
                                                      const std::function<void(ext2::Ext2Workspace&)>& beforeAnalysis) {
  // Disk readability is checked before any option is read, so a bad disk is reported before option
  // errors in ChoosePartition.
  RequireReadableDisk(context.global.diskNumber);
  DiskContext& disk = context.Disk();
  const PartitionInfo partition = ChoosePartition(context, command);
  // Kept in the context before the analysis runs, so it is set even when opening then fails.
  context.chosenPartition = partition;

  auto workspace = std::make_unique<ext2::Ext2Workspace>();
  if (beforeAnalysis) beforeAnalysis(*workspace);
  CliAnalysisProgress observer(context.global.quiet);
  const ext2::OpenOutcome opened =
      ext2::RunQuickAnalysis(*workspace, disk, partition.startSector, partition.sectorCount, observer);
  // The lost-data search runs only on a volume that opened and only with --lost; it takes the
  // disk's stop signal.
  if (opened.opened() && context.options.Has("lost")) ext2::RunLostDataSearch(*workspace, disk.stop(), observer);
  // The progress line is finished before the throw, so the error message starts on a clean line.
  observer.Finish();
  if (!opened.opened()) throw CommandError{observer.failure};
  SayDamage(workspace->damage);
  context.analysisDamaged = !workspace->damage.empty();
  return workspace;
}

// Empty parts are skipped because a slash right at start gives end == start: "/a//b/" gives {"a",
// "b"}, and both "" and "/" give no names (the root).
std::vector<std::string> FolderPathNames(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace sm::cli
