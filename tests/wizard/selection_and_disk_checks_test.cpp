// Tests of the checks made before work starts: a save run with nothing to write, and named disks that are not
// there.
#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/fixture_env.h"
#include "wizard/disk_path_check.h"
#include "wizard/save_selection.h"

namespace sm::wizard {
namespace {

using ext2::CheckState;
using recovery::CopyOutSource;
using recovery::SelectionScope;

// The check looks only at the folder tree's top item. A missing tree or an Unchecked top gives
// kNoFolderSelected, while Partly or Checked counts as a selection. The list selection and scope
// passed alongside are left empty and SaveSelected in every case.
TEST(EmptySaveSelectionTest, CheckedFoldersNeedACheckBelowTheTopItem) {
  struct Case {
    const char* name;
    bool tree;
    CheckState top;
    bool empty;
  } cases[] = {
      {"no folder tree", false, CheckState::Unchecked, true},
      {"nothing checked", true, CheckState::Unchecked, true},
      {"a folder checked", true, CheckState::Partly, false},
      {"everything checked", true, CheckState::Checked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ext2::Ext2Workspace workspace;
    if (c.tree) {
      // Each case builds the tree afresh in its own workspace. Only the top item's state is set;
      // Partly stands for a check somewhere below it, on the inserted "home" child.
      const TreeItemHandle top = workspace.folderTree.Reset("Root");
      workspace.folderTree.InsertChild(top, "home");
      workspace.folderTree.SetCheckState(top, c.top);
    }
    const auto message = EmptySaveSelection(workspace, CopyOutSource::CheckedFolders, {}, SelectionScope::SaveSelected);
    EXPECT_EQ(message.has_value(), c.empty);
    if (message) EXPECT_EQ(*message, kNoFolderSelected);
  }
}

// The message comes when the scope takes no row. For example, "inverted, all selected" has 2 rows
// both selected, and inverting leaves 0. A selection vector shorter than the list counts its
// missing entries as unselected. SaveAll takes every row, so only an empty list is refused.
TEST(EmptySaveSelectionTest, ListRowsNeedARowTakenByTheScope) {
  struct Case {
    const char* name;
    size_t rows;
    std::vector<bool> selected;
    SelectionScope scope;
    bool empty;
  } cases[] = {
      {"no row selected", 3, {false, false, false}, SelectionScope::SaveSelected, true},
      {"selection shorter than the list", 3, {}, SelectionScope::SaveSelected, true},
      {"one row selected", 3, {false, true, false}, SelectionScope::SaveSelected, false},
      {"save all, none selected", 3, {}, SelectionScope::SaveAll, false},
      {"save all of an empty list", 0, {}, SelectionScope::SaveAll, true},
      {"inverted, all selected", 2, {true, true}, SelectionScope::InvertSelection, true},
      {"inverted, one left out", 2, {true, false}, SelectionScope::InvertSelection, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ext2::Ext2Workspace workspace;
    // Only the row count matters here; the rows stay default-built.
    workspace.fileList.rows.resize(c.rows);
    const auto message = EmptySaveSelection(workspace, CopyOutSource::ListRows, c.selected, c.scope);
    EXPECT_EQ(message.has_value(), c.empty);
    if (message) EXPECT_EQ(*message, kNoRowSelected);
  }
}

// Disks that exist are left out of the message, and a list with none missing gives nullopt. Each
// missing path gets its own line, in the order given, with the system's reason. A path under a
// regular file fails with "Not a directory", not "No such file".
TEST(MissingDisksMessageTest, NamesEachDiskThatIsNotThereWithTheReason) {
  testing::TestEnvironment env;
  const std::string image = env.File("disk.img");
  std::ofstream(image) << "x";
  EXPECT_EQ(MissingDisksMessage({}), std::nullopt);
  EXPECT_EQ(MissingDisksMessage({image}), std::nullopt);
  const std::string missing = env.File("no-such.img");
  const std::string underAFile = image + "/inside.img";
  EXPECT_EQ(MissingDisksMessage({missing, image, underAFile}),
            "These disks or disk images cannot be found, so they are not listed:\n" + missing +
                ": No such file or directory\n" + underAFile + ": Not a directory");
}

}  // namespace
}  // namespace sm::wizard
