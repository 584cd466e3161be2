// save_selection.h --- whether a save run would copy anything, asked before the user is asked for a destination.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ext2/ext2_workspace.h"
#include "recovery/copy_out_job.h"
#include "recovery/save_options.h"
#include "wizard/save_run_messages.h"

namespace sm::wizard {

// The message for a list save that takes no row under the Settings dialog's scope.
inline constexpr const char* kNoRowSelected = "No file or folder selected, select them in the right window";

// The message to show instead of starting a save run that would copy nothing, or nullopt when the run may start:
// for the checked folders, when no item of the folder tree is checked; for list rows, when the scope takes no row
// of the list (`selectedRows` holds each row's selected state). Asked first, so that nothing is made on the disk
// and no question is asked for a run that has nothing to write.
std::optional<std::string> EmptySaveSelection(const ext2::Ext2Workspace& workspace, recovery::CopyOutSource source,
                                              const std::vector<bool>& selectedRows, recovery::SelectionScope scope);

}  // namespace sm::wizard
