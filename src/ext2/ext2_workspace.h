// ext2_workspace.h --- the state one analysis fills: the open volume, the entries, the folder tree, the list.
#pragma once

#include "ext2/damage_note.h"
#include "ext2/entry_tree.h"
#include "ext2/ext2_volume.h"
#include "ext2/file_list.h"
#include "ext2/folder_tree.h"
#include "ext2/journal_undelete.h"

namespace sm::ext2 {

// The root folder's item in the folder tree.
inline constexpr const char* kFolderTreeTopText = "Root";

// Owned by whoever drives the analysis (the wizard keeps one for the process; tests and the CLI their own). The
// worker that fills it is its only writer while it runs.
struct Ext2Workspace {
  OpenVolume volume;
  EntryTree entries;
  FolderTreeModel folderTree;
  FileListModel fileList;
  DamageReport damage;  // what the latest analysis could not read
  JournalFiles journalFiles;  // deleted files the latest lost-data search brought back through the journal
};

}  // namespace sm::ext2
