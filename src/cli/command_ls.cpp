// command_ls.cpp --- "ls": the file-list rows of a partition's folders after an analysis (or a lost-data search).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/analysis_session.h"
#include "cli/command.h"
#include "cli/state_options.h"
#include "cli/text_escape.h"
#include "ext2/journal_lost_search.h"
#include "ext2/quick_analysis.h"

namespace sm::cli {
namespace {

using ext2::Ext2Workspace;

// The folder key named by a path of folder names from the root ("/" or "" for the root itself).
uint32_t FolderKeyOfPath(const Ext2Workspace& workspace, const std::string& path) {
  const ext2::EntryTree& entries = workspace.entries;
  uint32_t key = ext2::kRootInode;
  for (const std::string& name : FolderPathNames(path)) {
    bool found = false;
    for (uint32_t position : entries.ChildrenOf(ext2::EntryKind::Folder, key)) {
      if (entries.FolderList()[position].name == name) {
        key = entries.FolderList()[position].inode;
        found = true;
        break;
      }
    }
    if (!found) throw CommandError{"no folder " + path};
  }
  return key;
}

void PrintRows(const ext2::FileListModel& list, const std::string* folderPath, bool tsv) {
  // The rows of a folder are gathered and written at once: one write per folder instead of one printf per row.
  std::string text;
  std::string path;
  if (folderPath != nullptr) {
    AppendEscaped(path, *folderPath);
    path += tsv ? "\t" : "  ";
  }
  for (const ext2::FileListRow& row : list.rows) {
    // Names come from the disk: a newline or an escape sequence in one must not split a row or reach the terminal.
    text += path;
    for (size_t c = 0; c < row.columns.size(); ++c) {
      if (c != 0) text += tsv ? "\t" : "  ";
      AppendEscaped(text, row.columns[c]);
    }
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Every folder as the tree shows it (the root, then each folder before the folders below it) with its path.
void PrintRecursive(Ext2Workspace& workspace, bool tsv) {
  const ext2::FolderTreeModel& tree = workspace.folderTree;
  struct Pending {
    TreeItemHandle item;
    std::string path;
  };
  std::vector<Pending> pending{{tree.topItem(), "/"}};
  while (!pending.empty()) {
    Pending current = std::move(pending.back());
    pending.pop_back();
    const int64_t folder = workspace.entries.FindFolderByTreeItem(current.item);
    const uint32_t key = folder < 0 ? ext2::kRootInode : workspace.entries.FolderList()[folder].inode;
    ext2::FillWorkspaceFileList(workspace, key);
    PrintRows(workspace.fileList, &current.path, tsv);
    const auto& children = tree.Children(current.item);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const std::string prefix = current.path == "/" ? "/" : current.path + "/";
      pending.push_back({*it, prefix + tree.Text(*it)});
    }
  }
}

int RunLs(const CommandContext& context) {
  std::unique_ptr<Ext2Workspace> workspace = LoadStateOption(context, "ls", false);
  if (!workspace) workspace = AnalysePartition(context, "ls");
  SaveStateOption(context, *workspace);
  // The rows go to stdout; what the journal gave back is said beside them, as the damage is.
  SayJournalFiles(stderr, workspace->journalFiles);

  const bool tsv = context.global.tsv;
  const bool recursive = context.options.Has("recursive");
  if (tsv) std::printf(recursive ? "Path\tName\tType\tSize\tDate\tTime\tID\n" : "Name\tType\tSize\tDate\tTime\tID\n");
  if (recursive) {
    PrintRecursive(*workspace, tsv);
  } else {
    ext2::FillWorkspaceFileList(*workspace, FolderKeyOfPath(*workspace, context.options.Value("path").value_or("/")));
    PrintRows(workspace->fileList, nullptr, tsv);
  }
  return context.analysisDamaged ? 3 : 0;
}

}  // namespace

extern const Command kLsCommand{
    "ls",
    "ls --partition I [--search table|more|whole] | --start S [--sectors N] | --state FILE [--lost] [--path /a/b] "
    "[--recursive] [--tsv] [--save-state FILE]",
    "Analyse partition I of the partition tables (or of a search's list, or the volume at sector S) and list a "
    "folder's rows (Name, Type, Size, Date, Time, ID).",
    WithPartitionChoice({{"lost", false, "run the lost-data search after the analysis"},
                         {"path", true, "the folder to list, by folder names from the root (default /)"},
                         {"recursive", false, "list every folder, each row preceded by its folder's path"},
                         kStateOption,
                         kSaveStateOption}),
    RunLs};

}  // namespace sm::cli
