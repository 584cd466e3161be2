// folder_tree.h --- the folder tree as a model (handles, texts, children, check states) and how it is filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ext2/analysis_observer.h"
#include "ext2/entry_tree.h"
#include "platform/tree_item.h"

namespace sm::ext2 {

// The state-image index of a tree item's check box.
enum class CheckState : uint8_t { None = 0, Unchecked = 1, Checked = 2, Partly = 3 };

// Items of one tree with stable handles, in insertion order below each parent. Handles are never reused, not even
// after Reset, so a handle kept from an earlier tree names nothing in the new one.
class FolderTreeModel {
 public:
  // Empties the model and creates its only top-level item.
  TreeItemHandle Reset(std::string topText);
  TreeItemHandle topItem() const { return top_; }
  // Inserts `text` as the last child of `parent`; kNoTreeItem when `parent` names no item.
  TreeItemHandle InsertChild(TreeItemHandle parent, std::string text);

  bool Contains(TreeItemHandle item) const { return item > base_ && item - base_ <= items_.size(); }
  size_t itemCount() const { return items_.size(); }
  const std::string& Text(TreeItemHandle item) const { return At(item).text; }
  TreeItemHandle Parent(TreeItemHandle item) const { return At(item).parent; }
  const std::vector<TreeItemHandle>& Children(TreeItemHandle item) const { return At(item).children; }
  CheckState GetCheckState(TreeItemHandle item) const { return At(item).check; }
  void SetCheckState(TreeItemHandle item, CheckState state) { At(item).check = state; }
  bool IsExpanded(TreeItemHandle item) const { return At(item).expanded; }
  void SetExpanded(TreeItemHandle item, bool expanded) { At(item).expanded = expanded; }

 private:
  struct Item {
    std::string text;
    TreeItemHandle parent = kNoTreeItem;
    std::vector<TreeItemHandle> children;
    CheckState check = CheckState::None;
    bool expanded = false;
  };
  Item& At(TreeItemHandle item) { return items_.at(item - base_ - 1); }
  const Item& At(TreeItemHandle item) const { return items_.at(item - base_ - 1); }

  std::vector<Item> items_;
  TreeItemHandle base_ = 0;  // handle of items_[i] is base_ + i + 1
  TreeItemHandle top_ = kNoTreeItem;
};

// The item's text after the texts of its ancestors below the top item, each followed by a backslash unless it
// already ends with one ("home\user\docs"): the path the user sees. Not meant for the top item itself.
std::string TreeItemPath(const FolderTreeModel& tree, TreeItemHandle item);

// Inserts below `parentItem` every folder whose parent is `parentInode`, in list order, each followed by its own
// subtree (depth first), storing each item in its record's treeItem. Reports the progress as folders inserted
// × 100 / folderCount. A folder inode whose children were already inserted elsewhere is not expanded again, so a
// damaged hierarchy cannot make the tree endless.
void BuildFolderTree(EntryTree& entries, FolderTreeModel& tree, TreeItemHandle parentItem, uint32_t parentInode,
                     AnalysisObserver& observer);

// The totals the copy-out counts before a save run.
struct SubtreeTotals {
  uint64_t bytesTotal = 0;
  uint64_t filesTotal = 0;
};

// For tree item `item` and every item below it (the item before its children): when `listRowsSource` (the save
// started from list rows), adds the size of each file of that folder to bytesTotal and 1 to filesTotal and calls
// `showFilesTotal` with the new count. Ends as soon as `saveStopRequested` is set.
void SumFolderSubtree(const EntryTree& entries, const FolderTreeModel& tree, TreeItemHandle item, bool listRowsSource,
                      const std::atomic<bool>& saveStopRequested, SubtreeTotals& totals,
                      const std::function<void(uint64_t filesTotal)>& showFilesTotal);

}  // namespace sm::ext2
