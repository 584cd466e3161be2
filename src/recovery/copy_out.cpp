// copy_out.cpp --- counting, walking the checked folders or the list rows, and writing each file.
#include "recovery/copy_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>

#include "ext2/inode.h"
#include "ext2/lost_search.h"
#include "platform/invoking_user.h"
#include "platform/product.h"
#include "recovery/block_copier.h"
#include "recovery/progress_texts.h"
#include "recovery/safe_names.h"

namespace sm::recovery {
namespace {

using ext2::CheckState;
using ext2::EntryKind;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool Cleared(const ext2::FolderTreeModel& tree, TreeItemHandle item) {
  return tree.GetCheckState(item) == CheckState::Unchecked;
}

}  // namespace

uint32_t FolderInodeOfItem(const ext2::EntryTree& entries, const ext2::FolderTreeModel& tree, TreeItemHandle item) {
  if (item == tree.topItem()) return ext2::kRootInode;
  const int64_t position = entries.FindFolderByTreeItem(item);
  return position < 0 ? 0 : entries.FolderList()[static_cast<size_t>(position)].inode;
}

void MakeFolderPath(const std::string& path) {
  // Run with administrator rights for a user, the folders made in that user's home are the user's.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (::mkdir(path.substr(0, slash).c_str(), 0777) == 0) GiveToInvokingUser(path.substr(0, slash));
  if (::mkdir(path.c_str(), 0777) == 0) GiveToInvokingUser(path);
}

namespace {

template <typename Component>
std::string JoinAncestors(const ext2::FolderTreeModel& tree, TreeItemHandle item, Component component) {
  std::vector<TreeItemHandle> chain;
  for (TreeItemHandle i = item; tree.Contains(i) && i != tree.topItem(); i = tree.Parent(i)) chain.push_back(i);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += component(tree.Text(*it));
  }
  return path;
}

}  // namespace

std::string TreeItemPath(const ext2::FolderTreeModel& tree, TreeItemHandle item) {
  return JoinAncestors(tree, item, [](const std::string& text) { return text; });
}

std::string SafeTreeItemPath(const ext2::FolderTreeModel& tree, TreeItemHandle item) {
  return JoinAncestors(tree, item, [](const std::string& text) { return SafeFolderName(text); });
}

CopyOutEngine::CopyOutEngine(const ext2::Ext2Workspace& workspace, const SaveOptions& options, CopyOutJob& job,
                             CopyOutObserver& observer, CopyOutPrompter& prompter)
    : workspace_(workspace),
      options_(options),
      job_(job),
      observer_(observer),
      prompter_(prompter),
      clock_([] { return static_cast<int64_t>(std::time(nullptr)); }),
      writerThreads_(SmallFileWriters::WritersFor(std::thread::hardware_concurrency())) {}

void CopyOutEngine::StartCopyOut() {
  job_.saveStopRequested = false;
  job_.countStopRequested = false;
  job_.ClearOutcomes();
  observer_.CountingStarted();
  CountSelection();
  observer_.CountingFinished();
  job_.copyFinished = false;
  job_.replacePolicy = ReplacePolicy::ReplaceYes;
  if (job_.source == CopyOutSource::CheckedFolders) {
    CopyCheckedFolders();
  } else {
    CopyListRows();
  }
  job_.saveStopRequested = false;
  job_.copyFinished = true;
  observer_.CopyFinished();
}

void CopyOutEngine::CountSelection() {
  job_.filesTotal = job_.bytesTotal = job_.bytesDone = 0;
  const ext2::EntryTree& entries = workspace_.entries;
  if (job_.source == CopyOutSource::CheckedFolders) {
    // The filters are not applied while counting.
    for (const ext2::EntryNode& file : entries.FileList()) {
      if (job_.countStopRequested.load()) return;
      if (file.checked != 1) continue;
      ++job_.filesTotal;
      job_.bytesTotal += file.size;
      observer_.ShowFilesCounted(job_.filesTotal);
    }
    return;
  }
  const auto& rows = workspace_.fileList.rows;
  for (size_t i = 0; i < rows.size() && !job_.countStopRequested.load(); ++i) {
    const bool selected = i < job_.selectedRows.size() && job_.selectedRows[i];
    if (!ScopeTakesRow(options_.selectionScope, selected)) continue;
    const ext2::FileListRow& row = rows[i];
    if (!row.isFolder) {
      job_.bytesTotal += row.size;
      ++job_.filesTotal;
      observer_.ShowFilesCounted(job_.filesTotal);
    } else {
      const TreeItemHandle item = row.treeItem;
      ext2::SubtreeTotals totals{job_.bytesTotal, job_.filesTotal};
      ext2::SumFolderSubtree(entries, workspace_.folderTree, item, true, job_.countStopRequested, totals,
                             [&](uint64_t filesTotal) { observer_.ShowFilesCounted(filesTotal); });
      job_.bytesTotal = totals.bytesTotal;
      job_.filesTotal = totals.filesTotal;
    }
  }
}

void CopyOutEngine::Refuse(CopyOutRefusal refusal) {
  job_.refusal = refusal;
  observer_.RunRefused(refusal);
}

bool CopyOutEngine::PrepareDestination() {
  job_.startTime = Now();
  const std::string destination = WithSlash(job_.destinationPath);
  job_.filesDone = 0;
  MakeFolderPath(destination);
  if (job_.destinationPath.empty() || !IsFolder(destination) || !folders_.OpenRoot(destination)) {
    Refuse(CopyOutRefusal::InvalidDestination);
    return false;
  }
  destination_ = {destination, {}};
  job_.destinationReady = true;
  return true;
}

CopyOutEngine::Folder CopyOutEngine::ChildFolder(const Folder& parent, const std::string& text) {
  const std::string name = folders_.ClaimName(parent.path, SafeFolderName(text));
  Folder child{parent.path + name + "/", parent.components};
  child.components.push_back(name);
  return child;
}

int CopyOutEngine::OpenFolder(const Folder& folder, bool* madeByThisRun) {
  const DestinationFolders::Opened opened = folders_.Open(folder.components);
  if (madeByThisRun != nullptr) *madeByThisRun = opened.madeByThisRun;
  ReportFolderFailure(opened);
  return opened.fd;
}

void CopyOutEngine::ReportFolderFailure(const DestinationFolders::Opened& opened) {
  if (opened.fd >= 0 || !opened.newFailure) return;
  FinishHandedFiles();  // the files met before are reported before the question
  job_.failedFolders.push_back(opened.failedPath + ": " + std::strerror(opened.error));
  observer_.FileEnded(opened.failedPath, "failed");
  AskWriteError(opened.failedPath, opened.error);
}

void CopyOutEngine::CopyCheckedFolders() {
  job_.foldersVisited = 0;
  const ext2::FolderTreeModel& tree = workspace_.folderTree;
  // A tree with nothing checked writes nothing: said before the destination is made, so no empty folder is left.
  if (!tree.Contains(tree.topItem()) || Cleared(tree, tree.topItem())) {
    Refuse(CopyOutRefusal::NothingSelected);
    return;
  }
  if (!PrepareDestination()) return;
  // The top item stands for the root folder: its own checked files go into the destination itself.
  ++job_.foldersVisited;
  CopyFolderFiles(tree.topItem(), destination_);
  // Depth first, each folder before its children, as the tree shows them. A folder's name is given out when
  // the folder is reached, after its parent's files, so the same tree gets the same names in every run.
  struct Pending {
    TreeItemHandle item;
    const Folder* parent;
  };
  std::deque<Folder> folders;  // stable addresses for the pending entries' parents
  std::vector<Pending> pending;
  auto pushChildren = [&](TreeItemHandle item, const Folder* folder) {
    const auto& children = tree.Children(item);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, folder});
  };
  pushChildren(tree.topItem(), &destination_);
  while (!pending.empty() && !job_.saveStopRequested.load()) {
    const Pending current = pending.back();
    pending.pop_back();
    if (Cleared(tree, current.item)) continue;
    ++job_.foldersVisited;
    folders.push_back(ChildFolder(*current.parent, tree.Text(current.item)));
    const Folder& folder = folders.back();
    OpenFolder(folder);  // made even when no file goes into it
    CopyFolderFiles(current.item, folder);
    if (tree.Children(current.item).empty()) {
      folders.pop_back();
    } else {
      pushChildren(current.item, &folder);
    }
  }
  FinishHandedFiles();
}

void CopyOutEngine::CopyFolderFiles(TreeItemHandle item, const Folder& folder) {
  const ext2::EntryTree& entries = workspace_.entries;
  const uint32_t folderInode = FolderInodeOfItem(entries, workspace_.folderTree, item);
  if (folderInode == 0) return;
  for (uint32_t position : entries.ChildrenOf(EntryKind::File, folderInode)) {
    if (job_.saveStopRequested.load()) return;
    const ext2::EntryNode& file = entries.FileList()[position];
    if (job_.source == CopyOutSource::ListRows || file.checked == 1)
      CopyOutFile(folder, file.name, file.inode, file.size, file.fileType == ext2::kLostDeletedFileType, file.mtime);
  }
}

void CopyOutEngine::CopyListRows() {
  if (!PrepareDestination()) return;
  const ext2::EntryTree& entries = workspace_.entries;
  const auto& rows = workspace_.fileList.rows;
  for (size_t i = 0; i < rows.size() && !job_.saveStopRequested.load(); ++i) {
    const bool selected = i < job_.selectedRows.size() && job_.selectedRows[i];
    if (!ScopeTakesRow(options_.selectionScope, selected)) continue;
    const ext2::FileListRow& row = rows[i];
    if (!row.isFolder) {
      const int64_t position = entries.FindByInode(EntryKind::File, row.inode);
      if (position < 0) continue;
      const ext2::EntryNode& file = entries.FileList()[static_cast<size_t>(position)];
      CopyOutFile(destination_, file.name, file.inode, file.size, file.fileType == ext2::kLostDeletedFileType,
                  file.mtime);
    } else {
      const TreeItemHandle item = row.treeItem;
      const int64_t position = entries.FindFolderByTreeItem(item);
      if (position < 0) continue;
      CopyFolderTree(item, destination_, entries.FolderList()[static_cast<size_t>(position)].name);
    }
  }
  FinishHandedFiles();
}

void CopyOutEngine::CopyFolderTree(TreeItemHandle item, const Folder& parent, const std::string& folderName) {
  const ext2::FolderTreeModel& tree = workspace_.folderTree;
  struct Pending {
    TreeItemHandle item;
    const Folder* parent;
    std::string name;
  };
  std::deque<Folder> folders;
  std::vector<Pending> pending{{item, &parent, folderName}};
  while (!pending.empty()) {
    if (job_.saveStopRequested.load()) return;
    Pending current = std::move(pending.back());
    pending.pop_back();
    folders.push_back(ChildFolder(*current.parent, current.name));
    const Folder& folder = folders.back();
    OpenFolder(folder);
    CopyFolderFiles(current.item, folder);
    if (!tree.Contains(current.item)) continue;
    const auto& children = tree.Children(current.item);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, &folder, tree.Text(*it)});
  }
}

CopyOutEngine::~CopyOutEngine() = default;

void CopyOutEngine::AskWriteError(const std::string& path, int error) {
  if (prompter_.AskWriteError(path, error) == WriteErrorAnswer::Abort) {
    job_.skipCurrentFile = false;
    job_.saveStopRequested = true;
  } else {
    job_.skipCurrentFile = true;
    job_.saveStopRequested = false;
  }
}

void CopyOutEngine::FileFailed(const std::string& fullPath, int error, bool ask) {
  ++job_.filesFailed;
  job_.failedFiles.push_back(fullPath + ": " + std::strerror(error));
  observer_.FileEnded(fullPath, "failed");
  if (ask) AskWriteError(fullPath, error);
}

bool CopyOutEngine::MayReplace(const std::string& fullPath) {
  if (job_.replacePolicy == ReplacePolicy::ReplaceNoToAll) {
    ++job_.filesNotReplaced;
    observer_.FileEnded(fullPath, "not replaced");
    return false;
  }
  if (job_.replacePolicy != ReplacePolicy::ReplaceYesToAll) {
    job_.replacePolicy = prompter_.AskReplace(fullPath);
    if (job_.replacePolicy == ReplacePolicy::ReplaceNo || job_.replacePolicy == ReplacePolicy::ReplaceNoToAll) {
      ++job_.filesNotReplaced;
      observer_.FileEnded(fullPath, "not replaced");
      return false;
    }
  }
  return true;
}

namespace {

bool MapsAnyBlock(const ext2::BlockList& blocks) {
  if (blocks.isInline()) return true;  // the data is in the inode record
  for (const ext2::BlockList::Run& run : blocks.runs())
    if (run.firstBlock != 0 && run.count > 0) return true;
  return false;
}

// Puts the finished temporary file in place of `name`: over an existing entry only when replacing was agreed
// (a rename swaps the folder entry, so a hard link elsewhere keeps its own content), else only where nothing
// stands, so a file made meanwhile by someone else is never lost.
int RenameIntoPlace(int folder, const std::string& temp, const std::string& name, bool replace) {
  if (!replace) {
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE (and perhaps without hard links, as FAT): look, then rename.
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  }
  return ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void CopyOutEngine::CopyOutFile(const Folder& folder, const std::string& name, uint32_t inode, uint64_t size,
                                bool deleted, uint32_t mtime) {
  const std::string safeName = SafeFileName(name);
  if (!PassesDeletedFilter(options_.deletedMode, deleted) || !PassesDateFilter(options_, mtime) ||
      !PassesExtensionFilter(options_, safeName)) {
    ++job_.filesFiltered;
    return;
  }
  ++job_.filesDone;
  job_.skipCurrentFile = false;
  FileToWrite file;
  file.folder = &folder;
  file.mtime = mtime;
  // A deleted file brought back through the journal: its own inode maps nothing, the journal's copy does. One
  // with blocks now another file's is written with zeros there, under a name that says it is not whole.
  const ext2::JournalRecoveredFile* journalFile = deleted ? workspace_.journalFiles.Find(inode) : nullptr;
  file.journalPartial = journalFile != nullptr && journalFile->state == ext2::JournalFileState::Partial;
  file.wantedName = file.journalPartial ? safeName + kPartialSuffix : safeName;
  file.writtenName = folders_.ClaimName(folder.path, file.wantedName);
  SavingFileFields shown{file.writtenName, folder.path, CountPairText(job_.filesDone, job_.filesTotal)};
  file.fullPath = folder.path + file.writtenName;

  const DestinationFolders::Opened opened = folders_.Open(folder.components);
  if (opened.fd < 0) {
    if (!ReportHandedBefore()) return;
    observer_.ShowFile(shown);
    ReportFolderFailure(opened);
    // The folder's own failure was asked about once; its files are named as failed without another question.
    FileFailed(file.fullPath, ENOTDIR, false);
    return;
  }
  ext2::LoadBlockList(workspace_.volume, inodes_, inode, blocks_);
  if (journalFile != nullptr && journalFile->replacesInodeMap) blocks_.clear();  // the journal's map stands instead
  file.fromJournal =
      journalFile != nullptr && !MapsAnyBlock(blocks_) && journalFile->state != ext2::JournalFileState::Overwritten;
  if (file.fromJournal) blocks_ = journalFile->blocks;
  // A damaged map cannot say where the file's data ends: its size field may be as damaged as its pointers (a
  // self-referencing indirect block with a size of gigabytes). The copy ends at the last block the map names, and
  // the file counts with those that hold zeros.
  const uint64_t reach =
      blocks_.isInline() ? blocks_.inlineBytes().size() : blocks_.mappedEnd() * workspace_.volume.blockSize();
  file.copySize = blocks_.damaged() ? std::min<uint64_t>(size, reach) : size;

  // The plain case, which is most files of a volume, may be written beside the run: a live file of a few megabytes
  // at most (or a deleted one whose inode still maps its blocks) going into a folder this run made. Larger files
  // are written here, where Stop and Skip can cut them and their progress is shown as they go.
  const bool plain = opened.madeByThisRun && journalFile == nullptr && !blocks_.isInline() && !blocks_.damaged() &&
                     MapsAnyBlock(blocks_) && file.copySize <= SmallFileWriters::kFileBytes;
  if (plain && HandOver(folder, opened.fd, file, shown)) return;

  if (!ReportHandedBefore()) return;
  observer_.ShowFile(shown);
  if (deleted && !file.fromJournal && !MapsAnyBlock(blocks_)) {
    // What kernels leave of a deleted file on ext3: writing it would give an empty file that looks recovered. The
    // journal may still know its blocks, but when the first is another file's now, so is what it would show.
    if (journalFile != nullptr && journalFile->state == ext2::JournalFileState::Overwritten) {
      ++job_.filesOverwritten;
      job_.overwrittenFiles.push_back(file.fullPath);
      observer_.FileEnded(file.fullPath, std::string("not written: ") + kFirstBlockTaken);
      return;
    }
    ++job_.filesWithoutData;
    job_.filesNoData.push_back(file.fullPath);
    observer_.FileEnded(file.fullPath, std::string("not written: ") + kNoDataLeft);
    return;
  }
  // Opened again: writing the files handed over before may have opened other folders meanwhile.
  bool freshFolder = false;
  const int folderFd = OpenFolder(folder, &freshFolder);
  if (folderFd < 0) {
    FileFailed(file.fullPath, ENOTDIR, false);
    return;
  }
  WriteFile(file, blocks_, folderFd, freshFolder);
}

std::string CopyOutEngine::TempName() {
  static const std::string prefix = ".salvagemeister-" + std::to_string(::getpid()) + "-";
  return prefix + std::to_string(++tempCounter_);
}

bool CopyOutEngine::StoppedBeforeBegun() {
  if (!job_.saveStopRequested.load()) return false;
  // An answer about a file handed over before stopped the run: this one is not begun after all.
  --job_.filesDone;
  return true;
}

bool CopyOutEngine::ReportHandedBefore() {
  FinishHandedFiles();
  return !StoppedBeforeBegun();
}

void CopyOutEngine::CountWritten(const std::string& folderPath, const std::string& writtenName,
                                 const std::string& wantedName, uint64_t bytes) {
  ++job_.filesWritten;
  job_.bytesWritten += bytes;
  if (writtenName != wantedName) {
    ++job_.filesRenamed;
    job_.renamedFiles.emplace_back(folderPath + wantedName, folderPath + writtenName);
  }
}

bool CopyOutEngine::HandOver(const Folder& folder, int folderFd, const FileToWrite& file, SavingFileFields shown) {
  if (writerThreads_ == 0 || !handingOver_) return false;
  // Everything taken from the run's state first: reporting the batches before may write files here.
  SmallFile small;
  small.name = file.writtenName;
  // As when written here: straight under its name when one copy makes it, else under a temporary name first.
  if (file.copySize > kRunReadBytes) small.tempName = TempName();
  small.fullPath = file.fullPath;
  small.blocks = blocks_;
  small.size = file.copySize;
  small.mtime = file.mtime;
  if (!filling_ || fillingReport_.folder->path != folder.path) {
    // A batch keeps a descriptor of its own: the run moves on to other folders, closing theirs, meanwhile. Taken
    // before the batch before is handed over, as reporting it may already open other folders.
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    SubmitFilling();
    if (StoppedBeforeBegun()) {
      ::close(fd);
      return true;
    }
    filling_ = std::make_unique<SmallFileBatch>();
    filling_->folderFd = fd;
    fillingReport_ = {std::make_shared<const Folder>(folder), {}};
  }
  if (!writers_) writers_ = std::make_unique<SmallFileWriters>(workspace_.volume, writerThreads_);
  filling_->files.push_back(std::move(small));
  fillingReport_.files.push_back({std::move(shown), file.wantedName});
  fillingBytes_ += file.copySize;
  if (filling_->files.size() >= SmallFileWriters::kBatchFiles || fillingBytes_ >= SmallFileWriters::kBatchBytes)
    SubmitFilling();
  ReportHanded(false);
  return true;
}

void CopyOutEngine::SubmitFilling() {
  if (!filling_) return;
  // At most this many batches are out: what a stop or an answer still lets finish stays small.
  while (writers_->inFlight() >= SmallFileWriters::kMaxInFlight) ReportOldest(true);
  writers_->Submit(std::move(filling_));
  handed_.push_back(std::move(fillingReport_));
  fillingReport_ = {};
  fillingBytes_ = 0;
}

bool CopyOutEngine::ReportOldest(bool wait) {
  if (!writers_ || handed_.empty()) return false;
  const std::unique_ptr<SmallFileBatch> batch = writers_->TakeOldest(wait);
  if (!batch) return false;
  HandedBatch report = std::move(handed_.front());
  handed_.pop_front();
  // Reporting may write a file here and meet a folder that fails, which would report the batches after this one
  // first: while it lasts, nothing else is reported.
  reporting_ = true;
  ReportBatch(*batch, report);
  reporting_ = false;
  return true;
}

void CopyOutEngine::ReportHanded(bool wait) {
  while (ReportOldest(wait)) {
  }
}

void CopyOutEngine::FinishHandedFiles() {
  if (reporting_) return;
  SubmitFilling();
  ReportHanded(true);
}

void CopyOutEngine::ReportBatch(SmallFileBatch& batch, HandedBatch& report) {
  for (size_t i = 0; i < batch.files.size(); ++i) {
    SmallFile& small = batch.files[i];
    HandedFile& handed = report.files[i];
    switch (small.outcome) {
      case SmallFile::Outcome::Written:
        observer_.ShowFile(handed.shown);
        job_.bytesDone += small.written;
        if (small.written > 0) observer_.ShowProgress(ComputeSavingProgress(job_, small.written, small.size, Now()));
        CountWritten(report.folder->path, small.name, handed.wantedName, small.written);
        observer_.FileEnded(small.fullPath, "written");
        break;
      case SmallFile::Outcome::Failed:
        observer_.ShowFile(handed.shown);
        // Files handed over before an Abort were still tried; they are reported, not asked about again.
        FileFailed(small.fullPath, small.error, !job_.saveStopRequested.load());
        break;
      case SmallFile::Outcome::LeftToTheRun:
      case SmallFile::Outcome::Pending: {
        // The kernel could not copy it (a device, a bad sector, a failed write): written here, through the
        // bad-sector policy and its questions, in its turn. The files after it are written here too.
        handingOver_ = false;
        if (StoppedBeforeBegun()) break;
        observer_.ShowFile(handed.shown);
        const DestinationFolders::Opened opened = folders_.Open(report.folder->components);
        FileToWrite file{report.folder.get(), small.name, handed.wantedName, small.fullPath, small.size, small.mtime,
                         false, false};
        if (opened.fd < 0) {
          ReportFolderFailure(opened);
          FileFailed(file.fullPath, ENOTDIR, false);
          break;
        }
        WriteFile(file, small.blocks, opened.fd, opened.madeByThisRun);
        break;
      }
    }
  }
}

void CopyOutEngine::WriteFile(const FileToWrite& file, const ext2::BlockList& blocks, int folderFd, bool freshFolder) {
  const Folder& folder = *file.folder;
  const std::string& writtenName = file.writtenName;
  const std::string& fullPath = file.fullPath;
  const uint64_t copySize = file.copySize;
  job_.skipCurrentFile = false;

  // In a folder this run made, the claimed name is free: nobody is asked, and the file still never goes over
  // anything that appeared there meanwhile.
  struct stat existing {};
  const bool exists = !freshFolder && ::fstatat(folderFd, writtenName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !MayReplace(fullPath)) return;
  if (exists && S_ISDIR(existing.st_mode)) {
    // A folder is never replaced by a file: said now, before the copy, rather than after it.
    FileFailed(fullPath, EISDIR, true);
    return;
  }
  // A larger file grows under a name of its own (hidden, and not derived from the file's name, which may already
  // be as long as a name can be), so a file cut short never stands under the recovered name. A file that one read
  // and one write produce goes straight under its name, made there by this open: it cannot be cut between two of
  // its writes, and a failed write removes it; the rename it saves is a third of what a small file costs. A file
  // that takes the place of an existing one always comes by rename, so that the old one stays whole until then.
  const bool direct = !exists && copySize <= kRunReadBytes;
  const std::string temp = direct ? writtenName : TempName();
  const int fd = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    FileFailed(fullPath, errno, true);
    return;
  }
  GiveToInvokingUser(fullPath, fd);  // a new file in the user's home is the user's

  auto keepGoing = [&] { return !job_.saveStopRequested.load() && !job_.skipCurrentFile.load(); };
  uint64_t written = 0;
  auto afterChunk = [&](uint64_t bytes) {
    written += bytes;
    job_.bytesDone += bytes;
    observer_.ShowProgress(ComputeSavingProgress(job_, written, copySize, Now()));
  };
  const BlockCopyResult result =
      CopyBlocksToFile(workspace_.volume, blocks, copySize, fd, buffer_, keepGoing, afterChunk);
  if (result.writeError == 0 && !result.interrupted) {
    // Recovered files keep the date they had on the disk, so they sort as they did there.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(file.mtime), 0}};
    ::futimens(fd, times);
  }
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  int error = result.writeError != 0 ? result.writeError : closeError;
  if (error == 0 && result.interrupted) {
    // Stop and Skip keep what was written, under a name that says it is not the whole file.
    // The name is one no other entry of the run was given, and nothing standing there is replaced: a recovered
    // "NAME.partial" or a file of the user's keeps its content, and the cut file takes "NAME~2.partial".
    const std::string wanted = folders_.ClaimName(folder.path, writtenName + kPartialSuffix);
    std::string partial = wanted;
    int renameError = RenameIntoPlace(folderFd, temp, partial, false);
    for (unsigned n = 2; renameError == EEXIST && n < 100; ++n) {
      partial = folders_.ClaimName(folder.path, NumberedName(wanted, n));
      renameError = RenameIntoPlace(folderFd, temp, partial, false);
    }
    ++job_.filesIncomplete;
    if (renameError != 0) {
      ::unlinkat(folderFd, temp.c_str(), 0);
      observer_.FileEnded(fullPath, "partial, not kept");
      return;
    }
    job_.partialFiles.push_back(folder.path + partial);
    observer_.FileEnded(folder.path + partial, "partial");
    return;
  }
  if (error == 0 && !direct) error = RenameIntoPlace(folderFd, temp, writtenName, exists);
  if (error != 0) {
    ::unlinkat(folderFd, temp.c_str(), 0);
    FileFailed(fullPath, error, true);
    return;
  }
  CountWritten(folder.path, writtenName, file.wantedName, result.written);
  if (file.journalPartial && file.fromJournal && result.unreadableBlocks == 0) {
    ++job_.filesWithBlocksTaken;
    job_.blocksTakenFiles.push_back(fullPath);
    observer_.FileEnded(fullPath, std::string("written as .partial: ") + kJournalBlocksTaken);
  } else if (result.unreadableBlocks > 0 || blocks.damaged()) {
    ++job_.filesWithUnreadableBlocks;
    job_.filesWithZeros.push_back(fullPath);
    observer_.FileEnded(fullPath, blocks.damaged() ? "written from a damaged block map" : "written with zeros");
  } else {
    observer_.FileEnded(fullPath, "written");
  }
}

}  // namespace sm::recovery
