// wizard_tree.h --- the disk, partition and folder trees of the wizard, and the folder tree's check boxes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ext2/entry_tree.h"
#include "ext2/folder_tree.h"
#include "platform/tree_item.h"

namespace sm::wizard {

using ext2::CheckState;

// Where a click landed on a tree item.
enum TreeHitFlags : int {
  kHitNowhere = 1,
  kHitOnIcon = 2,
  kHitOnLabel = 4,
  kHitRightOfLabel = 32,
  kHitOnStateIcon = 64,
};

// One tree view of the wizard: its items (with stable handles), whether it is shown and enabled, its selection.
// The folder tree's items live in the analysis workspace's model, since the analysis fills them; the disk and
// partition trees own theirs.
// What a tree lists, by the step it was made for: the machine's disks, a disk's partitions or a volume's folders.
enum class TreeKind { Disks, Partitions, Folders, Other };

class WizardTreeView {
 public:
  // Creates the tree's top item by the wizard's step: -1 gives "My Computer" (expanded), 0 gives "Disk " followed
  // by the disk number, 1 gives "Root"; other steps create no top item. `external` holds the items when given.
  WizardTreeView(int step, uint16_t diskNumber, ext2::FolderTreeModel* external = nullptr);

  TreeKind kind() const { return kind_; }
  ext2::FolderTreeModel& model() { return *model_; }
  const ext2::FolderTreeModel& model() const { return *model_; }
  TreeItemHandle topItem() const { return model_->topItem(); }

  // Inserts `text` as the last child of `parent`.
  TreeItemHandle InsertChild(const std::string& text, TreeItemHandle parent);
  // The item's text after the texts of its ancestors below the top item, each followed by '/' unless it already
  // ends with one ("home/user/docs"), as paths are written on Linux. Not meant for the top item.
  std::string TreeItemPath(TreeItemHandle item) const;
  std::string Text(TreeItemHandle item) const;

  bool shown = true;
  bool enabled = true;
  bool hasFocus = false;
  TreeItemHandle selected = kNoTreeItem;
  TreeItemHandle lastStateClickItem = kNoTreeItem;
  // Items drawn as damaged or unreadable (a damaged folder, a clipped partition, a disk that cannot be opened),
  // each with what the user is told about it. The item's text stays as it is: paths and labels are built from it.
  std::map<TreeItemHandle, std::string> marks;

 private:
  ext2::FolderTreeModel own_;
  ext2::FolderTreeModel* model_;
  TreeKind kind_ = TreeKind::Other;
};

// The check-box rules of the folder tree. Checking an item marks the entries of its folder and of every folder
// below it; the top item ("Root") stands for the root folder, inode 2, so checking it also marks the files that lie
// directly in the root folder.
void ToggleCheck(WizardTreeView& tree, ext2::EntryTree& entries, TreeItemHandle item);
void SetSubtreeCheck(WizardTreeView& tree, ext2::EntryTree& entries, TreeItemHandle item, CheckState state);
enum class CheckDirection { AfterCheck, AfterUncheck };
void RecomputeAncestors(WizardTreeView& tree, TreeItemHandle item, CheckDirection direction);

// The inode of the folder that tree item `item` shows: 2 for the top item or an item of no folder.
uint32_t FolderKeyOfItem(const ext2::EntryTree& entries, TreeItemHandle item);

}  // namespace sm::wizard
