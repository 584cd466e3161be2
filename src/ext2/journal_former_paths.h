// journal_former_paths.h --- former names and folders of files brought back through the journal, and their place
// below "Deleted File(s)".
#pragma once

#include "ext2/current_block_bitmap.h"
#include "ext2/ext2_workspace.h"
#include "ext2/journal_undelete.h"
#include "ext2/journal_volume.h"

namespace sm::ext2 {

// Bounds of the name search.
struct FormerPathLimits {
  size_t maxCandidates = 1u << 20;  // names kept from directory blocks
  uint32_t maxDeletedFolders = 1u << 16;
};

// The first inode number given to the folders below "Deleted File(s)" that stand for live folders (home, ann in
// "Deleted File(s)/home/ann/report.odt"): above every inode of the volume and above the deleted-files folder.
uint32_t FirstMirrorFolderInode(uint32_t inodesCount);

// Finds the former name and folder of every file in `files` (already entries of the search below "Deleted
// File(s)") from every journal copy of the live folders' blocks and from the slack of the live blocks, brings back
// deleted folders named there (their own old blocks name more files and folders), and moves the files below
// "Deleted File(s)" in their former folder structure. A name is taken only where the inode's generation at the
// time of the directory copy is the file's own, so a name never goes to a newer file that reused the number.
// Files without a name found stay where they are. Deleted folders brought back are added to `files` (as
// folders) and to the entries. Call after the "Deleted File(s)" folder was appended.
void PlaceJournalFiles(Ext2Workspace& workspace, const VolumeJournal& journal, CurrentBlockBitmap& bitmap,
                       JournalFiles& files, const FormerPathLimits& limits = {});

}  // namespace sm::ext2
