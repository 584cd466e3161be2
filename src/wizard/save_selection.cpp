// save_selection.cpp --- the check for an empty selection before a save run.
#include "wizard/save_selection.h"

namespace sm::wizard {

std::optional<std::string> EmptySaveSelection(const ext2::Ext2Workspace& workspace, recovery::CopyOutSource source,
                                              const std::vector<bool>& selectedRows, recovery::SelectionScope scope) {
  if (source == recovery::CopyOutSource::CheckedFolders) {
    // Checks spread up the tree: the top item is unchecked exactly when nothing below it is checked, and the copy
    // itself starts from there.
    const ext2::FolderTreeModel& tree = workspace.folderTree;
    if (tree.Contains(tree.topItem()) && tree.GetCheckState(tree.topItem()) != ext2::CheckState::Unchecked)
      return std::nullopt;
    return std::string(kNoFolderSelected);
  }
  const size_t rows = workspace.fileList.rows.size();
  for (size_t i = 0; i < rows; ++i)
    if (recovery::ScopeTakesRow(scope, i < selectedRows.size() && selectedRows[i])) return std::nullopt;
  return std::string(kNoRowSelected);
}

}  // namespace sm::wizard
