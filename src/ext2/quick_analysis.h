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

namespace sm::ext2 {

// Page codes of the main window that the analysis switches to when its walk ends.
inline constexpr int kPageFolderTreeHidden = 5;
inline constexpr int kPageFolderTreeShown = 6;

inline constexpr const char* kClosingMessage =
    "If you don't find all the folder(s) here, you can use \"Search Lost Folder(s)\" from options menu.";

// Reads the folder `folderInode` whose blocks are in `blocks` (up to the first hole) and appends its entries to
// the workspace's entry tree: folders other than "." and "..", and files other than symbolic links. A folder whose
// inode is already in `foldersSeen` is not recorded again, so a damaged hierarchy cannot be walked without end.
// Reports "Files Found N" and the progress after each block.
void ParseDirectory(Ext2Workspace& workspace, uint32_t folderInode, const BlockList& blocks, InodeReader& inodes,
                    std::unordered_set<uint32_t>& foldersSeen, const std::atomic<bool>& stopRequested,
                    AnalysisObserver& observer);

// The whole quick (or advanced) analysis of the partition at `partitionStart`: opening, the breadth-first walk
// from the root (ended early by `stopRequested`), the folder tree, the root's rows, the log lines and the closing
// message. Returns how the opening went; only Opened continues past it.
OpenResult RunQuickAnalysis(Ext2Workspace& workspace, size_t diskNumber, uint32_t partitionStart,
                            uint32_t partitionSectors, std::atomic<bool>& stopRequested, AnalysisObserver& observer);

// The log pieces and the tree-and-list ending the quick analysis and the lost-data search share.
void AppendCountsToLog(const EntryTree& entries, AnalysisObserver& observer);
void ShowFolderTreeAndRoot(Ext2Workspace& workspace, AnalysisObserver& observer);

}  // namespace sm::ext2
