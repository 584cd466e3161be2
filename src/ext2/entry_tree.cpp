// entry_tree.cpp --- every folder and file found on the partition, in discovery order, with lookups by inode.
#include "ext2/entry_tree.h"

namespace sm::ext2 {

// The new record's position is the list size before the push, so both indexes are updated before
// the record is moved in. The indexes are only kept up to date once built; before that, the first
// lookup builds them from the whole list. emplace leaves an existing inode key alone, so a
// duplicate inode keeps pointing at its first record. The parent map stays in list order because
// appends only ever go to the end.
void EntryTree::Append(EntryKind kind, EntryNode node) {
  std::deque<EntryNode>& list = MutableList(kind);
  Index& index = IndexOf(kind);
  const auto position = static_cast<uint32_t>(list.size());
  if (index.byInodeBuilt) index.byInode.emplace(node.inode, position);
  if (index.byParentBuilt) index.byParent[node.parentInode].push_back(position);
  list.push_back(std::move(node));
}

void EntryTree::AppendFolderEntry(std::string name, uint32_t inode, uint32_t parentInode, uint32_t mtime,
                                  uint64_t size) {
  Append(EntryKind::Folder,
         {.inode = inode, .parentInode = parentInode, .mtime = mtime, .size = size, .name = std::move(name)});
}

void EntryTree::AppendFileEntry(std::string name, uint32_t inode, uint32_t parentInode, uint32_t mtime, uint64_t size,
                                uint8_t fileType) {
  Append(EntryKind::File, {.inode = inode,
                           .parentInode = parentInode,
                           .mtime = mtime,
                           .fileType = fileType,
                           .size = size,
                           .name = std::move(name)});
}

void EntryTree::ResetEntryTree() {
  folders_ = {};
  files_ = {};
  folderIndex_ = {};
  fileIndex_ = {};
  folderByTreeItem_ = {};
  folderCount = 0;
  fileCount = 0;
}

// The const method can fill the index lazily because its fields are mutable. Building in list
// order with emplace keeps the lowest position for a repeated inode. For example, inodes 12 at
// position 0 and 12 at position 5 give 0.
int64_t EntryTree::FindByInode(EntryKind kind, uint32_t inode) const {
  const Index& index = IndexOf(kind);
  if (!index.byInodeBuilt) {
    const std::deque<EntryNode>& list = List(kind);
    index.byInode.reserve(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) index.byInode.emplace(list[i].inode, i);
    index.byInodeBuilt = true;
  }
  auto it = index.byInode.find(inode);
  return it == index.byInode.end() ? int64_t{-1} : int64_t{it->second};
}

// The returned span points into the vector held in the map. It stays valid until an Append of the
// same kind grows that vector, or a Relink that changes a parent clears the map.
std::span<const uint32_t> EntryTree::ChildrenOf(EntryKind kind, uint32_t parentInode) const {
  const Index& index = IndexOf(kind);
  if (!index.byParentBuilt) {
    const std::deque<EntryNode>& list = List(kind);
    // Counted first, so that each folder's positions take no more room than they need.
    std::unordered_map<uint32_t, uint32_t> counts;
    for (const EntryNode& node : list) ++counts[node.parentInode];
    index.byParent.reserve(counts.size());
    for (const auto& [parent, count] : counts) index.byParent[parent].reserve(count);
    for (uint32_t i = 0; i < list.size(); ++i) index.byParent[list[i].parentInode].push_back(i);
    index.byParentBuilt = true;
  }
  auto it = index.byParent.find(parentInode);
  // A parent with no children of this kind gives an empty span rather than an error.
  if (it == index.byParent.end()) return {};
  return it->second;
}

int64_t EntryTree::FindFolderByTreeItem(TreeItemHandle item) const {
  // kNoTreeItem is never stored in the map, because SetTreeItem skips it, so it is answered
  // without a lookup.
  if (item == kNoTreeItem) return -1;
  auto it = folderByTreeItem_.find(item);
  return it == folderByTreeItem_.end() ? int64_t{-1} : int64_t{it->second};
}

void EntryTree::Relink(EntryKind kind, size_t position, uint32_t parentInode, std::string name) {
  EntryNode& node = MutableList(kind).at(position);
  // The inode index needs no change, since the inode stays the same. The parent map is dropped
  // rather than patched, so the next ChildrenOf rebuilds it in list order instead of placing the
  // moved record last.
  if (node.parentInode != parentInode) {
    node.parentInode = parentInode;
    Index& index = IndexOf(kind);
    index.byParentBuilt = false;
    index.byParent.clear();
  }
  node.name = std::move(name);
}

void EntryTree::SetDetails(EntryKind kind, size_t position, uint64_t size, uint32_t mtime, uint8_t fileType) {
  // None of these fields is indexed, so no index needs updating.
  EntryNode& node = MutableList(kind).at(position);
  node.size = size;
  node.mtime = mtime;
  node.fileType = fileType;
}

void EntryTree::SetTreeItem(size_t folderPosition, TreeItemHandle item) {
  EntryNode& node = folders_.at(folderPosition);
  // The old mapping is removed only when it points at this folder, since another folder may own
  // the same item. For example, folders 3 and 7 both hold item 12, and the map keeps 3.
  if (node.treeItem != kNoTreeItem) {
    auto it = folderByTreeItem_.find(node.treeItem);
    if (it != folderByTreeItem_.end() && it->second == folderPosition) folderByTreeItem_.erase(it);
  }
  node.treeItem = item;
  // The first folder in list order wins, as a search from the head of the list would find it.
  if (item != kNoTreeItem) {
    auto [it, inserted] = folderByTreeItem_.emplace(item, static_cast<uint32_t>(folderPosition));
    // If folder 7 registered item 12 first and folder 3 follows, the existing entry is lowered to
    // 3. If the order is reversed, it stays at 3.
    if (!inserted && it->second > folderPosition) it->second = static_cast<uint32_t>(folderPosition);
  }
}

void EntryTree::SetChecked(EntryKind kind, size_t position, uint32_t checked) {
  // checked is not indexed.
  MutableList(kind).at(position).checked = checked;
}

}  // namespace sm::ext2
