// copy_out.h --- the copy-out engine: counting a selection and writing it below a destination folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/ext2_workspace.h"
#include "recovery/copy_out_job.h"
#include "recovery/save_options.h"

namespace sm::recovery {

// The inode of the folder a tree item stands for: 2 for the top item (the root folder, whose own files a save
// of "Root" copies into the destination itself), 0 when the item names no folder.
uint32_t FolderInodeOfItem(const ext2::EntryTree& entries, const ext2::FolderTreeModel& tree, TreeItemHandle item);

// Creates each folder of `path` in turn from the top down (each prefix that ends before a '/', then the whole
// path), ignoring every failure: an existing folder is no error.
void MakeFolderPath(const std::string& path);

// The item's text preceded by the texts of its ancestors up to but not including the top item, each followed by
// '/' unless it already ends with one ("home/user/docs"). What the user sees; never a path to write to.
std::string TreeItemPath(const ext2::FolderTreeModel& tree, TreeItemHandle item);

// The same path with every folder name made safe (SafeFolderName), for creating the item's folder below a
// destination.
std::string SafeTreeItemPath(const ext2::FolderTreeModel& tree, TreeItemHandle item);

// One save run over an analysed partition. The engine reads the entries, the folder tree's check states and the
// file list's rows from the workspace, applies the options, writes below job.destinationPath, and reports and
// asks through the observer and the prompter. Nothing is ever written outside the destination folder.
class CopyOutEngine {
 public:
  CopyOutEngine(const ext2::Ext2Workspace& workspace, const SaveOptions& options, CopyOutJob& job,
                CopyOutObserver& observer, CopyOutPrompter& prompter);
  ~CopyOutEngine();
  CopyOutEngine(const CopyOutEngine&) = delete;
  CopyOutEngine& operator=(const CopyOutEngine&) = delete;

  // Seconds of the calendar clock; tests replace it.
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

  // The worker's body: the count, then the copy of the job's source, then copyFinished.
  void StartCopyOut();
  // Fills filesTotal and bytesTotal (clearing bytesDone); stops early on countStopRequested.
  void CountSelection();
  void CopyCheckedFolders();
  void CopyListRows();
  // The files of the folder the item stands for: with source ListRows all of them, else the checked ones.
  void CopyFolderFiles(TreeItemHandle item, const std::string& folderPath);
  // The folder `folderName` below `parentPath` with everything below it.
  void CopyFolderTree(TreeItemHandle item, const std::string& parentPath, const std::string& folderName);
  // Writes one file into `folderPath` under the options, asking before replacing.
  void CopyOutFile(const std::string& folderPath, const std::string& name, uint32_t inode, uint64_t size,
                   bool deleted, uint32_t mtime);

 private:
  int64_t Now() const { return clock_(); }
  std::string PrepareDestination(const char* invalidPathMessage);
  // Opens the destination file, asking before an existing one is replaced; -1 when the file is not to be
  // written (then the outcome is already counted).
  int OpenDestination(const std::string& folderPath, const std::string& name, const std::string& fullPath);
  // A descriptor of the folder files are being written into, kept while consecutive files go to the same folder so
  // that each open walks one name instead of the whole path.
  int FolderDescriptor(const std::string& folderPath);
  void WriteError(const std::string& fullPath, int error);

  const ext2::Ext2Workspace& workspace_;
  const SaveOptions& options_;
  CopyOutJob& job_;
  CopyOutObserver& observer_;
  CopyOutPrompter& prompter_;
  std::function<int64_t()> clock_;
  ext2::BlockList blocks_;
  std::vector<uint8_t> buffer_;
  std::string openFolderPath_;
  int openFolderFd_ = -1;
};

}  // namespace sm::recovery
