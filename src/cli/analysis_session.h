// analysis_session.h --- the analysis of one partition of the tables, as the commands that read files share it.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress_line.h"
#include "ext2/analysis_observer.h"
#include "ext2/ext2_workspace.h"

namespace sm::cli {

// Progress goes to the terminal line; failures are kept to end the command with; the informational closing
// message of the analysis is not a result and is not printed.
class CliAnalysisProgress : public ext2::AnalysisObserver {
 public:
  explicit CliAnalysisProgress(bool quiet) : progress_(quiet) {}
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override { percent_ = percent; }
  void OnOpenFailed(const ext2::OpenOutcome& outcome) override;
  void OnLostSearchStep(ext2::LostSearchStep step, int percent) override;
  void Finish() { progress_.Finish(); }

  std::string failure;

 private:
  ProgressLine progress_;
  std::string status_;
  int percent_ = 0;
};

// Says (on stderr, as the wizard's message) that the partition tables list no Linux partition.
void SayNoPartitionInTables();

// --partition, --search, --start and --sectors: how the commands that read files choose their partition.
const std::vector<OptionSpec>& PartitionChoiceOptions();
// PartitionChoiceOptions() followed by `others`.
std::vector<OptionSpec> WithPartitionChoice(std::vector<OptionSpec> others);

// Walks the partition tables of the command's disk, analyses partition `--partition I` and, with `--lost`, runs
// the lost-data search. `beforeAnalysis` may prepare the workspace (the folder tree's view) first. Throws
// UsageError or CommandError.
std::unique_ptr<ext2::Ext2Workspace> AnalysePartition(
    const CommandContext& context, const std::string& command,
    const std::function<void(ext2::Ext2Workspace&)>& beforeAnalysis = {});

// What the lost-data search brought back through the journal, one line on `out` ("Deleted files found through
// the journal : ..."); nothing when the volume has no journal or no search ran.
void SayJournalFiles(std::FILE* out, const ext2::JournalFiles& files);

// The folder names of a path given on the command line ("/a/b", "a/b/", "/" or "" for the root), empty parts
// dropped.
std::vector<std::string> FolderPathNames(const std::string& path);

}  // namespace sm::cli
