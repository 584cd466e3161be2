// command_tree.cpp --- "tree": the directory list of a partition's folders, one line per folder.
#include <cstdio>

#include "cli/analysis_session.h"
#include "cli/command.h"
#include "cli/state_options.h"
#include "cli/text_escape.h"
#include "reports/directory_list.h"

namespace sm::cli {
namespace {

// A workspace restored with --state is used as it is; otherwise the partition is analysed. The
// analysis is saved with --save-state before the list is printed, and each line is escaped so
// control characters in folder names reach the terminal as text.
int RunTree(const CommandContext& context) {
  auto workspace = LoadStateOption(context, "tree", false);
  if (!workspace) workspace = AnalysePartition(context, "tree");
  SaveStateOption(context, *workspace);
  reports::ForEachDirectoryListLine(
      workspace->folderTree, [](const std::string& line) { std::printf("%s\n", EscapeForOutput(line).c_str()); });
  // A damaged analysis still prints the whole list; only the status changes to 3.
  return context.analysisDamaged ? 3 : 0;
}

}  // namespace

extern const Command kTreeCommand{
    "tree",
    "tree --partition I [--search table|more|whole] | --start S [--sectors N] | --state FILE [--lost] "
    "[--save-state FILE]",
    "Analyse partition I (or load a saved analysis) and print the directory list: one \"parent-> folder\" line per "
    "folder, depth first.",
    WithPartitionChoice(
        {{"lost", false, "run the lost-data search after the analysis"}, kStateOption, kSaveStateOption}),
    RunTree};

}  // namespace sm::cli
