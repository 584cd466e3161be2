// quick_analysis.h --- the analysis worker: open the volume, walk the live directories, build tree and list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "ext2/analysis_observer.h"
#include "ext2/block_list.h"
#include "ext2/ext2_workspace.h"
#include "ext2/inode.h"
#include "ext2/volume_open.h"
#include "partition/disk_context.h"

namespace sm::ext2 {

// Reads the folder `folderInode` whose blocks are in `blocks` (up to the first hole) and appends its entries to
// the workspace's entry tree: folders other than "." and "..", and files other than symbolic links. A folder whose
// inode is already in `foldersSeen` is not recorded again, so a damaged hierarchy cannot be walked without end.
// Reports "Files Found N" and the progress after each block.
void ParseDirectory(Ext2Workspace& workspace, uint32_t folderInode, const BlockList& blocks, InodeReader& inodes,
                    std::unordered_set<uint32_t>& foldersSeen, const StopToken& stop, AnalysisObserver& observer);

// The whole quick (or advanced) analysis of the partition at `partitionStart` of the context's disk: opening, the
// breadth-first walk from the root (ended early by the context's stop request, which it clears), the folder tree,
// the root's rows and the log lines. Returns how the opening went; only an opened volume continues past it.
OpenOutcome RunQuickAnalysis(Ext2Workspace& workspace, DiskContext& disk, uint64_t partitionStart,
                             uint64_t partitionSectors, AnalysisObserver& observer);

// Notes every entry whose inode lies in a sector the reader gave up.
void NoteUnreadableInodes(Ext2Workspace& workspace);
// "Damaged Parts Found : n" and a line for each of the first notes, when there are any.
void AppendDamageToLog(const DamageReport& damage, AnalysisObserver& observer);

// The log pieces and the tree-and-list ending the quick analysis and the lost-data search share.
void AppendCountsToLog(const EntryTree& entries, AnalysisObserver& observer);
void ShowFolderTreeAndRoot(Ext2Workspace& workspace, AnalysisObserver& observer);

}  // namespace sm::ext2
