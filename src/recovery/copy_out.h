// copy_out.h --- the copy-out engine: counting a selection and writing it below a destination folder.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ext2/block_list.h"
#include "ext2/ext2_workspace.h"
#include "ext2/inode.h"
#include "recovery/copy_out_job.h"
#include "recovery/destination_folders.h"
#include "recovery/save_options.h"
#include "recovery/small_file_writers.h"

namespace sm::recovery {

// The inode of the folder a tree item stands for: 2 for the top item (the root folder, whose own files a save
// of "Root" copies into the destination itself), 0 when the item names no folder.
uint32_t FolderInodeOfItem(const ext2::EntryTree& entries, const ext2::FolderTreeModel& tree, TreeItemHandle item);

// Creates each folder of `path` in turn from the top down (each prefix that ends before a '/', then the whole
// path), ignoring every failure: an existing folder is no error. Used for the destination the user named; the
// folders below it are made by DestinationFolders.
void MakeFolderPath(const std::string& path);

// The item's text preceded by the texts of its ancestors up to but not including the top item, each followed by
// '/' unless it already ends with one ("home/user/docs"). What the user sees; never a path to write to.
std::string TreeItemPath(const ext2::FolderTreeModel& tree, TreeItemHandle item);

// The same path with every folder name made safe (SafeFolderName), for creating the item's folder below a
// destination.
std::string SafeTreeItemPath(const ext2::FolderTreeModel& tree, TreeItemHandle item);

// One save run over an analysed partition. The engine reads the entries, the folder tree's check states and the
// file list's rows from the workspace, applies the options, writes below job.destinationPath, and reports and
// asks through the observer and the prompter. Nothing is ever written outside the destination folder: folders
// below it are opened without following links, each file is written under a temporary name in its folder and
// renamed when complete (a replaced file is never truncated in place), and names that became equal when made
// safe are kept apart ("col_1", "col_1~2").
class CopyOutEngine {
 public:
  CopyOutEngine(const ext2::Ext2Workspace& workspace, const SaveOptions& options, CopyOutJob& job,
                CopyOutObserver& observer, CopyOutPrompter& prompter);
  ~CopyOutEngine();
  CopyOutEngine(const CopyOutEngine&) = delete;
  CopyOutEngine& operator=(const CopyOutEngine&) = delete;

  // Seconds of the calendar clock; tests replace it.
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // Threads that write small files beside the run (SmallFileWriters); 0 writes every file on the run's own
  // thread. The default follows the processors of the machine.
  void SetWriterThreads(unsigned threads) { writerThreads_ = threads; }

  // The worker's body: the count, then the copy of the job's source, then copyFinished.
  void StartCopyOut();
  // Fills filesTotal and bytesTotal (clearing bytesDone); stops early on countStopRequested.
  void CountSelection();
  void CopyCheckedFolders();
  void CopyListRows();
  // A folder below the destination: the path shown and written (ending in '/') and its names from the
  // destination down, each made safe and unique within its parent.
  struct Folder {
    std::string path;
    std::vector<std::string> components;
  };
  // The files of the folder the item stands for: with source ListRows all of them, else the checked ones.
  void CopyFolderFiles(TreeItemHandle item, const Folder& folder);
  // The folder `folderName` below `parent` with everything below it.
  void CopyFolderTree(TreeItemHandle item, const Folder& parent, const std::string& folderName);
  // Writes one file into `folder` under the options, asking before replacing. A small file may be handed to the
  // writers: it is reported later, in its turn, at the latest by FinishHandedFiles.
  void CopyOutFile(const Folder& folder, const std::string& name, uint32_t inode, uint64_t size, bool deleted,
                   uint32_t mtime);
  // Waits for every file handed to the writers and reports them, in the order they were met.
  void FinishHandedFiles();

 private:
  // One file as decided before its bytes are written.
  struct FileToWrite {
    const Folder* folder = nullptr;
    std::string writtenName, wantedName, fullPath;
    uint64_t copySize = 0;
    uint32_t mtime = 0;
    bool journalPartial = false, fromJournal = false;
  };
  // What reporting a handed file needs besides the writer's outcome.
  struct HandedFile {
    SavingFileFields shown;
    std::string wantedName;
  };
  struct HandedBatch {
    std::shared_ptr<const Folder> folder;
    std::vector<HandedFile> files;
  };
  // Writes `file` from `blocks` into the open `folderFd`; `freshFolder`: the run made the folder.
  void WriteFile(const FileToWrite& file, const ext2::BlockList& blocks, int folderFd, bool freshFolder);
  // Hands a file to the writers; false when it must be written here instead.
  bool HandOver(const Folder& folder, int folderFd, const FileToWrite& file, SavingFileFields shown);
  void SubmitFilling();
  // Reports the oldest handed batch when it is written (`wait`: waiting for it); false when there is none.
  bool ReportOldest(bool wait);
  // Reports the handed batches that are written (`wait`: every one, waiting for them).
  void ReportHanded(bool wait);
  // Reports every handed file before the run goes on with a file of its own; false when an answer given
  // meanwhile stopped the run.
  bool ReportHandedBefore();
  // True, taking back the file's count, when the run was stopped before the file it is on could begin.
  bool StoppedBeforeBegun();
  // Counts a file written whole under `writtenName` in the folder, and the renaming when that is not `wantedName`.
  void CountWritten(const std::string& folderPath, const std::string& writtenName, const std::string& wantedName,
                    uint64_t bytes);
  void ReportBatch(SmallFileBatch& batch, HandedBatch& report);
  // A name for a file while it grows: hidden, and not derived from the file's name (which may already be as long
  // as a name can be).
  std::string TempName();
  // Reports the failure of a folder that could not be made or opened, and asks about it.
  void ReportFolderFailure(const DestinationFolders::Opened& opened);

  int64_t Now() const { return clock_(); }
  // Makes and opens the destination; false (after the message) when it is not a folder.
  bool PrepareDestination();
  void Refuse(CopyOutRefusal refusal);
  // Makes and opens `folder`; -1 when it cannot be, after asking the write-error question the first time a folder
  // fails (its files then fail without another question). `madeByThisRun` (when given) says whether this run
  // made it.
  int OpenFolder(const Folder& folder, bool* madeByThisRun = nullptr);
  // The child folder of `parent` for a tree item's text, under a name unique within the parent.
  Folder ChildFolder(const Folder& parent, const std::string& text);
  // Asks the Error Writing Destination question for `path`: Abort stops the run, Skip ends this file.
  void AskWriteError(const std::string& path, int error);
  void FileFailed(const std::string& fullPath, int error, bool ask);
  // Whether an existing `name` in the folder may be replaced, asking as the policy says; counts "not replaced".
  bool MayReplace(const std::string& fullPath);

  const ext2::Ext2Workspace& workspace_;
  const SaveOptions& options_;
  CopyOutJob& job_;
  CopyOutObserver& observer_;
  CopyOutPrompter& prompter_;
  std::function<int64_t()> clock_;
  ext2::BlockList blocks_;
  // The files of a folder mostly have neighbouring inodes: one read of the inode table serves many of them.
  ext2::InodeReader inodes_{workspace_.volume};
  std::vector<uint8_t> buffer_;
  DestinationFolders folders_;
  Folder destination_;
  uint64_t tempCounter_ = 0;
  unsigned writerThreads_;
  std::unique_ptr<SmallFileWriters> writers_;  // made at the first file handed over
  bool handingOver_ = true;
  bool reporting_ = false;  // a handed batch is being reported  // cleared when a handed file had to be written here: the rest are written here
  std::unique_ptr<SmallFileBatch> filling_;  // the batch being filled, not yet handed over
  HandedBatch fillingReport_;
  uint64_t fillingBytes_ = 0;
  std::deque<HandedBatch> handed_;  // the reports of the batches handed over, oldest first
};

}  // namespace sm::recovery
