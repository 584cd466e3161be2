// journal_lost_search.h --- the lost-data search's journal step: deleted files whose inode maps nothing any more,
// brought back from older journal copies under their former names and folders.
#pragma once

#include <string_view>

#include "ext2/analysis_observer.h"
#include "ext2/ext2_workspace.h"

namespace sm::ext2 {

// Runs after the relinking and after the "Deleted File(s)" folder was appended: opens and scans the volume's
// journal, brings back every deleted file of the entries whose own map is empty, places them in their former
// folders, sets their size, time and type (deleted, partial or overwritten) and counts them in
// workspace.journalFiles. On a volume without a journal nothing changes.
// Tells `observer` which of its steps it is at.
void AddJournalFilesToSearch(Ext2Workspace& workspace, AnalysisObserver& observer);

// After a recovery-state file restored the entries: the recovered maps of the deleted files they list, taken
// from the journal again (the file keeps names, sizes and types, not maps).
void RederiveJournalFiles(Ext2Workspace& workspace);

// The type text of a deleted file brought back through the journal: "Deleted FILE", with "(partial)" or
// "(overwritten)" when blocks of it (or its first one) belong to another file now.
std::string_view JournalFileTypeText(JournalFileState state);

// FillFileList into workspace.fileList, with the type texts of deleted files the journal brought back only in
// part saying so.
void FillWorkspaceFileList(Ext2Workspace& workspace, uint32_t folderKey);

}  // namespace sm::ext2
