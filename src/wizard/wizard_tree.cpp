// wizard_tree.cpp --- the trees' items, paths and check-box rules.
#include "wizard/wizard_tree.h"

#include <vector>

#include "recovery/copy_out.h"

namespace sm::wizard {

// The items live in `external` when one is given, otherwise in the tree's own model; every later
// call goes through model_ either way.
WizardTreeView::WizardTreeView(int step, uint16_t diskNumber, ext2::FolderTreeModel* external)
    : model_(external ? external : &own_) {
  switch (step) {
    case -1:
      model_->Reset("My Computer");
      model_->SetExpanded(model_->topItem(), true);
      kind_ = TreeKind::Disks;
      break;
    case 0:
      model_->Reset("Disk " + std::to_string(diskNumber));
      kind_ = TreeKind::Partitions;
      break;
    case 1:
      model_->Reset("Root");
      kind_ = TreeKind::Folders;
      break;
    // Any other step resets the model with an empty label and leaves the kind as Other.
    default: model_->Reset(""); break;
  }
  // Only the folder tree gets a check box on its top item, starting Unchecked.
  if (step == 1) model_->SetCheckState(model_->topItem(), CheckState::Unchecked);
}

TreeItemHandle WizardTreeView::InsertChild(const std::string& text, TreeItemHandle parent) {
  return model_->InsertChild(parent, text);
}

std::string WizardTreeView::Text(TreeItemHandle item) const {
  // An unknown or stale handle gives an empty string rather than reaching the model.
  return model_->Contains(item) ? model_->Text(item) : std::string();
}

std::string WizardTreeView::TreeItemPath(TreeItemHandle item) const { return recovery::TreeItemPath(*model_, item); }

uint32_t FolderKeyOfItem(const ext2::EntryTree& entries, TreeItemHandle item) {
  int64_t position = entries.FindFolderByTreeItem(item);
  // A negative position means the item shows no listed folder, which is the top item's case; it
  // falls back to inode 2, the root folder.
  return position < 0 ? 2 : entries.FolderList()[static_cast<size_t>(position)].inode;
}

void SetSubtreeCheck(WizardTreeView& tree, ext2::EntryTree& entries, TreeItemHandle item, CheckState state) {
  // Depth-first with an explicit stack: folder trees of damaged volumes can be deeper than the call stack allows.
  std::vector<TreeItemHandle> pending{item};
  // Entries keep 0 for unchecked and 1 for either Checked or Partly.
  const uint32_t mark = state == CheckState::Unchecked ? 0 : 1;
  while (!pending.empty()) {
    TreeItemHandle current = pending.back();
    pending.pop_back();
    // Handles no longer in the model are skipped, together with anything below them.
    if (!tree.model().Contains(current)) continue;
    tree.model().SetCheckState(current, state);
    const uint32_t key = FolderKeyOfItem(entries, current);
    for (ext2::EntryKind kind : {ext2::EntryKind::Folder, ext2::EntryKind::File})
      for (uint32_t position : entries.ChildrenOf(kind, key)) entries.SetChecked(kind, position, mark);
    const auto& children = tree.model().Children(current);
    // Children are pushed in reverse so they are popped, and visited, in their displayed order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

void RecomputeAncestors(WizardTreeView& tree, TreeItemHandle item, CheckDirection direction) {
  auto& model = tree.model();
  size_t guard = 0;
  // The guard stops the walk after itemCount()+1 parents, so a parent chain that loops cannot run
  // forever.
  for (TreeItemHandle parent = model.Parent(item); model.Contains(parent) && guard++ <= model.itemCount();
       parent = model.Parent(parent)) {
    const auto& children = model.Children(parent);
    CheckState result;
    // After a check the parent is Checked only if no child is Unchecked or Partly; children
    // Checked and Unchecked give Partly. After an uncheck it is Unchecked only if every child is.
    if (direction == CheckDirection::AfterCheck) {
      result = CheckState::Checked;
      for (TreeItemHandle child : children) {
        CheckState s = model.GetCheckState(child);
        if (s == CheckState::Unchecked || s == CheckState::Partly) {
          result = CheckState::Partly;
          break;
        }
      }
    } else {
      result = CheckState::Unchecked;
      for (TreeItemHandle child : children) {
        if (model.GetCheckState(child) != CheckState::Unchecked) {
          result = CheckState::Partly;
          break;
        }
      }
    }
    model.SetCheckState(parent, result);
    // The walk ends at the top item even if its parent is still in the model.
    if (parent == tree.topItem()) break;
  }
}

void ToggleCheck(WizardTreeView& tree, ext2::EntryTree& entries, TreeItemHandle item) {
  if (!tree.model().Contains(item)) return;
  // Only an Unchecked item becomes Checked; a Partly item, like a Checked one, is cleared with its
  // whole subtree.
  if (tree.model().GetCheckState(item) == CheckState::Unchecked) {
    SetSubtreeCheck(tree, entries, item, CheckState::Checked);
    RecomputeAncestors(tree, item, CheckDirection::AfterCheck);
  } else {
    SetSubtreeCheck(tree, entries, item, CheckState::Unchecked);
    RecomputeAncestors(tree, item, CheckDirection::AfterUncheck);
  }
}

}  // namespace sm::wizard
