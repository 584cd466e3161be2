// copy_out.cpp --- counting, walking the checked folders or the list rows, and writing each file.
#include "recovery/copy_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>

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
    : workspace_(workspace), options_(options), job_(job), observer_(observer), prompter_(prompter), clock_([] {
        return static_cast<int64_t>(std::time(nullptr));
      }) {}

void CopyOutEngine::StartCopyOut() {
  job_.saveStopRequested = false;
  job_.countStopRequested = false;
  job_.filesWritten = job_.filesFiltered = job_.filesNotReplaced = job_.filesFailed = 0;
  job_.filesIncomplete = job_.filesWithUnreadableBlocks = job_.bytesWritten = 0;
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

std::string CopyOutEngine::PrepareDestination(const char* invalidPathMessage) {
  job_.startTime = Now();
  const std::string destination = WithSlash(job_.destinationPath);
  job_.filesDone = 0;
  MakeFolderPath(destination);
  if (job_.destinationPath.empty() || !IsFolder(destination)) {
    observer_.ShowMessage({invalidPathMessage, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
    return {};
  }
  return destination;
}

void CopyOutEngine::CopyCheckedFolders() {
  job_.foldersVisited = 0;
  const std::string destination = PrepareDestination(kInvalidPathCheckedFolders);
  if (destination.empty()) return;
  const ext2::FolderTreeModel& tree = workspace_.folderTree;
  if (tree.Contains(tree.topItem()) && !Cleared(tree, tree.topItem())) {
    // The top item stands for the root folder: its own checked files go into the destination itself.
    ++job_.foldersVisited;
    CopyFolderFiles(tree.topItem(), destination);
    // Depth first, each folder before its children, as the tree shows them. The stack carries the folder path
    // built so far, so no path is computed twice.
    struct Pending {
      TreeItemHandle item;
      std::string folder;
    };
    std::vector<Pending> pending;
    auto pushChildren = [&](TreeItemHandle item, const std::string& folder) {
      const auto& children = tree.Children(item);
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        pending.push_back({*it, folder + SafeFolderName(tree.Text(*it))});
    };
    pushChildren(tree.topItem(), destination);
    while (!pending.empty() && !job_.saveStopRequested.load()) {
      Pending current = std::move(pending.back());
      pending.pop_back();
      if (Cleared(tree, current.item)) continue;
      ++job_.foldersVisited;
      MakeFolderPath(current.folder);
      const std::string folder = WithSlash(current.folder);
      CopyFolderFiles(current.item, folder);
      pushChildren(current.item, folder);
    }
  }
  if (job_.foldersVisited == 0)
    observer_.ShowMessage({kNoFolderSelected, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
}

void CopyOutEngine::CopyFolderFiles(TreeItemHandle item, const std::string& folderPath) {
  const ext2::EntryTree& entries = workspace_.entries;
  const uint32_t folderInode = FolderInodeOfItem(entries, workspace_.folderTree, item);
  if (folderInode == 0) return;
  for (uint32_t position : entries.ChildrenOf(EntryKind::File, folderInode)) {
    if (job_.saveStopRequested.load()) return;
    const ext2::EntryNode& file = entries.FileList()[position];
    if (job_.source == CopyOutSource::ListRows || file.checked == 1)
      CopyOutFile(folderPath, file.name, file.inode, file.size, file.fileType == ext2::kLostDeletedFileType,
                  file.mtime);
  }
}

void CopyOutEngine::CopyListRows() {
  const std::string destination = PrepareDestination(kInvalidPathListRows);
  if (destination.empty()) return;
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
      CopyOutFile(destination, file.name, file.inode, file.size, file.fileType == ext2::kLostDeletedFileType,
                  file.mtime);
    } else {
      const TreeItemHandle item = row.treeItem;
      const int64_t position = entries.FindFolderByTreeItem(item);
      if (position < 0) continue;
      CopyFolderTree(item, destination, entries.FolderList()[static_cast<size_t>(position)].name);
    }
  }
}

void CopyOutEngine::CopyFolderTree(TreeItemHandle item, const std::string& parentPath, const std::string& folderName) {
  const ext2::FolderTreeModel& tree = workspace_.folderTree;
  struct Pending {
    TreeItemHandle item;
    std::string path;
  };
  std::vector<Pending> pending{{item, WithSlash(parentPath) + SafeFolderName(folderName)}};
  while (!pending.empty()) {
    if (job_.saveStopRequested.load()) return;
    Pending current = std::move(pending.back());
    pending.pop_back();
    MakeFolderPath(current.path);
    const std::string path = WithSlash(current.path);
    CopyFolderFiles(current.item, path);
    if (!tree.Contains(current.item)) continue;
    const auto& children = tree.Children(current.item);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back({*it, path + SafeFolderName(tree.Text(*it))});
  }
}

CopyOutEngine::~CopyOutEngine() {
  if (openFolderFd_ >= 0) ::close(openFolderFd_);
}

int CopyOutEngine::FolderDescriptor(const std::string& folderPath) {
  if (openFolderFd_ >= 0 && openFolderPath_ == folderPath) return openFolderFd_;
  if (openFolderFd_ >= 0) ::close(openFolderFd_);
  openFolderFd_ = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  openFolderPath_ = folderPath;
  return openFolderFd_;
}

int CopyOutEngine::OpenDestination(const std::string& folderPath, const std::string& name,
                                   const std::string& fullPath) {
  // O_NOFOLLOW: a link planted under a recovered name must not lead the write anywhere else.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  const int folder = FolderDescriptor(folderPath);
  auto openIn = [&](int flags) {
    return folder >= 0 ? ::openat(folder, name.c_str(), flags, 0666) : ::open(fullPath.c_str(), flags, 0666);
  };
  int fd = openIn(kFlags | O_CREAT | O_EXCL);
  if (fd >= 0) GiveToInvokingUser(fullPath, fd);  // a new file in the user's home is the user's
  if (fd >= 0 || errno != EEXIST) {
    if (fd < 0) WriteError(fullPath, errno);
    return fd;
  }
  if (job_.replacePolicy == ReplacePolicy::ReplaceNoToAll) {
    ++job_.filesNotReplaced;
    observer_.FileEnded(fullPath, "not replaced");
    return -1;
  }
  if (job_.replacePolicy != ReplacePolicy::ReplaceYesToAll) {
    job_.replacePolicy = prompter_.AskReplace(fullPath);
    if (job_.replacePolicy == ReplacePolicy::ReplaceNo || job_.replacePolicy == ReplacePolicy::ReplaceNoToAll) {
      ++job_.filesNotReplaced;
      observer_.FileEnded(fullPath, "not replaced");
      return -1;
    }
  }
  fd = openIn(kFlags | O_CREAT | O_TRUNC);
  if (fd < 0) WriteError(fullPath, errno);
  return fd;
}

void CopyOutEngine::WriteError(const std::string& fullPath, int error) {
  ++job_.filesFailed;
  observer_.FileEnded(fullPath, "failed");
  if (prompter_.AskWriteError(fullPath, error) == WriteErrorAnswer::Abort) {
    job_.skipCurrentFile = false;
    job_.saveStopRequested = true;
  } else {
    job_.skipCurrentFile = true;
    job_.saveStopRequested = false;
  }
}

void CopyOutEngine::CopyOutFile(const std::string& folderPath, const std::string& name, uint32_t inode, uint64_t size,
                                bool deleted, uint32_t mtime) {
  const std::string safeName = SafeFileName(name);
  if (!PassesDeletedFilter(options_.deletedMode, deleted) || !PassesDateFilter(options_, mtime) ||
      !PassesExtensionFilter(options_, safeName)) {
    ++job_.filesFiltered;
    return;
  }
  ++job_.filesDone;
  job_.skipCurrentFile = false;
  observer_.ShowFile({safeName, folderPath, CountPairText(job_.filesDone, job_.filesTotal)});
  const std::string fullPath = WithSlash(folderPath) + safeName;

  const int fd = OpenDestination(folderPath, safeName, fullPath);
  if (fd < 0) return;
  ext2::LoadBlockList(workspace_.volume, inode, blocks_);
  auto keepGoing = [&] { return !job_.saveStopRequested.load() && !job_.skipCurrentFile.load(); };
  uint64_t written = 0;
  auto afterChunk = [&](uint64_t bytes) {
    written += bytes;
    job_.bytesDone += bytes;
    observer_.ShowProgress(ComputeSavingProgress(job_, written, size, Now()));
  };
  const BlockCopyResult result = CopyBlocksToFile(workspace_.volume, blocks_, size, fd, buffer_, keepGoing, afterChunk);
  if (result.unreadableBlocks > 0) ++job_.filesWithUnreadableBlocks;
  if (result.writeError == 0 && !result.interrupted) {
    // Recovered files keep the date they had on the disk, so they sort as they did there.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    ::futimens(fd, times);
  }
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (result.writeError != 0 || closeError != 0) {
    WriteError(fullPath, result.writeError != 0 ? result.writeError : closeError);
  } else if (result.interrupted) {
    ++job_.filesIncomplete;
    observer_.FileEnded(fullPath, "incomplete");
  } else {
    ++job_.filesWritten;
    job_.bytesWritten += result.written;
    observer_.FileEnded(fullPath, "written");
  }
}

}  // namespace sm::recovery
