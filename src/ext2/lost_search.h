// lost_search.h --- the lost-data search: every inode of the volume, then names and parents from the folders found.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_set>

#include "disk/stop_token.h"
#include "ext2/analysis_observer.h"
#include "ext2/ext2_workspace.h"

namespace sm::ext2 {

inline constexpr const char* kDeletedFilesName = "Deleted File(s)";
// Inodes 1 to 11 are reserved or lost+found and never get a record.
inline constexpr uint32_t kFirstListedInode = 12;
inline constexpr uint8_t kLostLiveFileType = 1;
inline constexpr uint8_t kLostDeletedFileType = 8;

// How phase 1 takes an inode.
enum class LostInodeKind { None, Folder, LiveFile, DeletedFile };
LostInodeKind ClassifyLostInode(uint16_t mode, uint32_t firstBlock, uint32_t dtime);

// What the relinking of one search has done so far.
struct RelinkState {
  std::unordered_set<uint32_t> linkedFolders;
  std::unordered_set<uint32_t> linkedFiles;
};

// Gives the records of the entries that folder `folderInode` names that folder as parent and their directory
// names. A file named a second time (a hard link) gets a second record; a folder keeps the first parent that
// names it, and is never put below itself.
void RelinkDirectory(Ext2Workspace& workspace, uint32_t folderInode, RelinkState& state);

// Replaces the entry tree with one built from a scan of every inode of the open volume (phase 1), relinks the
// records through the folders found (phase 2), adds the "Deleted File(s)" folder, builds the tree and the root's
// rows and logs the counts. It cannot be stopped; the stop request is only cleared, as the wizard expects.
void RunLostDataSearch(Ext2Workspace& workspace, StopToken& stop, AnalysisObserver& observer);

}  // namespace sm::ext2
