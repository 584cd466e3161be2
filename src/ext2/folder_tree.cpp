// folder_tree.cpp --- the folder tree as a model and how it is filled from the entry tree.
#include "ext2/folder_tree.h"

#include <algorithm>
#include <unordered_set>

namespace sm::ext2 {

TreeItemHandle FolderTreeModel::Reset(std::string topText) {
  // base_ moves past every handle handed out so far. For example, 5 items with base 0 (handles 1
  // to 5) give base 5 and top handle 6.
  base_ += static_cast<TreeItemHandle>(items_.size());
  items_.clear();
  items_.push_back({std::move(topText), kNoTreeItem, {}, CheckState::None, false});
  top_ = base_ + 1;
  return top_;
}

TreeItemHandle FolderTreeModel::InsertChild(TreeItemHandle parent, std::string text) {
  if (!Contains(parent)) return kNoTreeItem;
  // The handle is computed before the push, so it matches base_ + index + 1 of the new item. For
  // example, base 5 with one item gives handle 7.
  const TreeItemHandle handle = base_ + static_cast<TreeItemHandle>(items_.size()) + 1;
  items_.push_back({std::move(text), parent, {}, CheckState::None, false});
  At(parent).children.push_back(handle);
  return handle;
}

std::string TreeItemPath(const FolderTreeModel& tree, TreeItemHandle item) {
  // The chain runs from the item up to, but not including, the top item, and ends early at a
  // handle the tree does not hold. Asked for the top item, it is empty and the path is "".
  std::vector<TreeItemHandle> chain;
  // Bounded by the number of items, so a damaged parent link can never loop.
  for (TreeItemHandle i = item; tree.Contains(i) && i != tree.topItem() && chain.size() <= tree.itemCount();
       i = tree.Parent(i))
    chain.push_back(i);
  std::string path;
  for (size_t k = chain.size(); k-- > 0;) {
    path += tree.Text(chain[k]);
    if (k != 0 && (path.empty() || path.back() != '\\')) path += '\\';
  }
  return path;
}

void BuildFolderTree(EntryTree& entries, FolderTreeModel& tree, TreeItemHandle parentItem, uint32_t parentInode,
                     AnalysisObserver& observer) {
  // A minimum of 1 keeps the progress division defined when no folders were counted. For example,
  // 250 inserted of 1000 gives 25.
  const uint64_t denominator = std::max<uint32_t>(entries.folderCount, 1);
  uint64_t inserted = 0;
  // The starting inode is seeded so that a folder listing it as a child gets an item but is not
  // expanded again.
  std::unordered_set<uint32_t> expanded{parentInode};
  // One frame per folder being filled; an explicit stack keeps a deep hierarchy off the call stack.
  struct Frame {
    TreeItemHandle item;
    std::span<const uint32_t> children;
    size_t next = 0;
  };
  auto startFrame = [&](TreeItemHandle item, uint32_t inode) {
    observer.SetProgress(static_cast<int>(inserted * 100 / denominator));
    tree.SetCheckState(parentItem, CheckState::Unchecked);
    // The span stays valid during the walk, because InsertChild and SetTreeItem never change the
    // entry tree's parent map.
    return Frame{item, entries.ChildrenOf(EntryKind::Folder, inode), 0};
  };
  std::vector<Frame> stack{startFrame(parentItem, parentInode)};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children.size()) {
      stack.pop_back();
      continue;
    }
    const uint32_t position = frame.children[frame.next++];
    const EntryNode& folder = entries.FolderList()[position];
    ++inserted;
    const TreeItemHandle item = tree.InsertChild(frame.item, folder.name);
    tree.SetCheckState(item, CheckState::Unchecked);
    entries.SetTreeItem(position, item);
    // A folder whose inode was already expanded still gets its own item, but no children below it.
    if (expanded.insert(folder.inode).second) stack.push_back(startFrame(item, folder.inode));
  }
  tree.SetExpanded(parentItem, true);
}

void SumFolderSubtree(const EntryTree& entries, const FolderTreeModel& tree, TreeItemHandle item, bool listRowsSource,
                      const std::atomic<bool>& saveStopRequested, SubtreeTotals& totals,
                      const std::function<void(uint64_t filesTotal)>& showFilesTotal) {
  // The walk is a preorder one. Children are pushed in reverse so that the first child is popped
  // next.
  if (!tree.Contains(item)) return;
  std::vector<TreeItemHandle> pending{item};
  while (!pending.empty() && !saveStopRequested.load()) {
    const TreeItemHandle current = pending.back();
    pending.pop_back();
    const int64_t folder = entries.FindFolderByTreeItem(current);
    // An item with no folder record, such as the top item, is summed as inode 0.
    const uint32_t folderInode = folder < 0 ? 0 : entries.FolderList()[folder].inode;
    if (listRowsSource) {
      for (uint32_t position : entries.ChildrenOf(EntryKind::File, folderInode)) {
        // The stop flag is checked between files as well as between folders. Totals gathered so
        // far are left in place.
        if (saveStopRequested.load()) return;
        totals.bytesTotal += entries.FileList()[position].size;
        ++totals.filesTotal;
        if (showFilesTotal) showFilesTotal(totals.filesTotal);
      }
    }
    const auto& children = tree.Children(current);
    // When listRowsSource is false, the walk adds nothing, and showFilesTotal is called only when
    // it is non-empty.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

}  // namespace sm::ext2
