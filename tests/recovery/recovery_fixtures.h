// recovery_fixtures.h --- helpers of the copy-out tests: scripted questions, a recording observer, tree compares.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ext2/ext2_fixtures.h"
#include "recovery/copy_out.h"
#include "recovery/copy_out_job.h"

namespace sm::recovery::testing {

// Answers the replace and write-error questions from scripts (then the defaults) and records each question.
class ScriptedCopyPrompter : public CopyOutPrompter {
 public:
  ReplacePolicy AskReplace(const std::string& fullPath) override {
    asked.push_back("replace " + fullPath);
    if (replaceAnswers.empty()) return defaultReplace;
    ReplacePolicy answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    return answer;
  }
  WriteErrorAnswer AskWriteError(const std::string& fullPath, int) override {
    asked.push_back("write error " + fullPath);
    if (writeErrorAnswers.empty()) return WriteErrorAnswer::Skip;
    WriteErrorAnswer answer = writeErrorAnswers.front();
    writeErrorAnswers.pop_front();
    return answer;
  }
  std::deque<ReplacePolicy> replaceAnswers;
  ReplacePolicy defaultReplace = ReplacePolicy::ReplaceNo;
  std::deque<WriteErrorAnswer> writeErrorAnswers;
  std::vector<std::string> asked;
};

// Records what a run shows; `onProgress` lets a test press Stop or Skip in the middle of a file, `onFile` act
// before a file is written.
class RecordingCopyObserver : public CopyOutObserver {
 public:
  void ShowFilesCounted(uint64_t filesTotal) override { counted.push_back(filesTotal); }
  void ShowFile(const SavingFileFields& fields) override {
    files.push_back(fields);
    if (onFile) onFile(fields);
  }
  void ShowProgress(const SavingProgressFields& fields) override {
    progress.push_back(fields);
    if (onProgress) onProgress(fields);
  }
  void FileEnded(const std::string& fullPath, const std::string& outcome) override {
    outcomes[fullPath] = outcome;
    ended.push_back(fullPath + ": " + outcome);
  }
  void RunRefused(CopyOutRefusal refusal) override { refusals.push_back(refusal); }
  void CopyFinished() override { finished = true; }

  std::vector<uint64_t> counted;
  std::vector<SavingFileFields> files;
  std::vector<SavingProgressFields> progress;
  std::map<std::string, std::string> outcomes;
  std::vector<std::string> ended;  // "path: outcome", in the order told
  std::vector<CopyOutRefusal> refusals;
  std::function<void(const SavingProgressFields&)> onProgress;
  std::function<void(const SavingFileFields&)> onFile;
  bool finished = false;
};

// Every regular file below `root` by relative path, with its content.
inline std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (item.is_regular_file())
      files[std::filesystem::relative(item.path(), root).string()] = ext2::testing::FileContent(item.path().string());
  }
  return files;
}

// Every folder below `root` by relative path.
inline std::vector<std::string> FoldersBelow(const std::string& root) {
  std::vector<std::string> folders;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root))
    if (item.is_directory()) folders.push_back(std::filesystem::relative(item.path(), root).string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The tree item of the folder at `path` ("a/b"), or kNoTreeItem.
inline TreeItemHandle ItemAt(const ext2::FolderTreeModel& tree, const std::string& path) {
  TreeItemHandle item = tree.topItem();
  size_t start = 0;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    TreeItemHandle found = kNoTreeItem;
    for (TreeItemHandle child : tree.Children(item))
      if (tree.Text(child) == name) found = child;
    if (found == kNoTreeItem) return kNoTreeItem;
    item = found;
    start = slash == std::string::npos ? path.size() : slash + 1;
  }
  return item;
}

// Checks a folder item and everything below it, and marks the files of those folders, the way a click on an
// unchecked box does (the top item marks the root folder's own files too).
inline void CheckSubtree(ext2::Ext2Workspace& workspace, TreeItemHandle item) {
  std::vector<TreeItemHandle> pending{item};
  while (!pending.empty()) {
    const TreeItemHandle current = pending.back();
    pending.pop_back();
    workspace.folderTree.SetCheckState(current, ext2::CheckState::Checked);
    const uint32_t key = FolderInodeOfItem(workspace.entries, workspace.folderTree, current);
    for (uint32_t position : workspace.entries.ChildrenOf(ext2::EntryKind::File, key))
      workspace.entries.SetChecked(ext2::EntryKind::File, position, 1);
    for (TreeItemHandle child : workspace.folderTree.Children(current)) pending.push_back(child);
  }
  for (TreeItemHandle p = workspace.folderTree.Parent(item); p != kNoTreeItem; p = workspace.folderTree.Parent(p))
    if (workspace.folderTree.GetCheckState(p) == ext2::CheckState::Unchecked)
      workspace.folderTree.SetCheckState(p, ext2::CheckState::Partly);
}

}  // namespace sm::recovery::testing
