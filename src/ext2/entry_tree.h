// entry_tree.h --- every folder and file found on the partition, in discovery order, with lookups by inode.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ext2/entry_name.h"
#include "platform/tree_item.h"

namespace sm::ext2 {

// The synthetic folder that gathers deleted files after a lost-data search.
inline constexpr uint32_t kDeletedFilesInode = 268435455;  // 0x0FFFFFFF

// One folder or file found. The fields are ordered so that the record packs into 48 bytes: millions are kept.
struct EntryNode {
  uint32_t inode = 0;
  uint32_t parentInode = 0;  // 2 for entries of the root folder
  uint32_t mtime = 0;
  uint32_t checked = 0;                   // 1 when selected for recovery
  TreeItemHandle treeItem = kNoTreeItem;  // folders: their item in the folder tree, once built
  // Files: the directory entry's file-type code (1 regular, 3 character device, 4 block device, 6 socket, others
  // as read), or 1 / 8 (deleted) from the lost-data search. Folders: 0.
  uint8_t fileType = 0;
  uint64_t size = 0;
  EntryName name;
};

static_assert(sizeof(EntryNode) <= 48, "an entry is kept for every file of the volume");

enum class EntryKind { Folder, File };

// The two creation-ordered lists and their counters. The hierarchy is held through inode numbers only; the root
// folder (inode 2) has no record. Lookups by inode and by parent are indexed so that they stay fast with millions
// of entries, and always answer in list order.
class EntryTree {
 public:
  const std::deque<EntryNode>& FolderList() const { return folders_; }
  const std::deque<EntryNode>& FileList() const { return files_; }
  const std::deque<EntryNode>& List(EntryKind kind) const { return kind == EntryKind::Folder ? folders_ : files_; }

  // Callers count what they append themselves, as they always have.
  uint32_t folderCount = 0;
  uint32_t fileCount = 0;

  void AppendFolderEntry(std::string name, uint32_t inode, uint32_t parentInode, uint32_t mtime, uint64_t size);
  void AppendFileEntry(std::string name, uint32_t inode, uint32_t parentInode, uint32_t mtime, uint64_t size,
                       uint8_t fileType);
  // Empties both lists and sets both counters to 0.
  void ResetEntryTree();

  // Position in its list of the first record with this inode, or -1.
  int64_t FindByInode(EntryKind kind, uint32_t inode) const;
  // Positions of the records whose parent is `parentInode`, in list order.
  std::span<const uint32_t> ChildrenOf(EntryKind kind, uint32_t parentInode) const;
  // Position of the folder record whose tree item is `item`, or -1.
  int64_t FindFolderByTreeItem(TreeItemHandle item) const;

  // Changes that keep the indexes right.
  void Relink(EntryKind kind, size_t position, uint32_t parentInode, std::string name);
  void SetTreeItem(size_t folderPosition, TreeItemHandle item);
  void SetChecked(EntryKind kind, size_t position, uint32_t checked);
  // What a later source (the journal) tells of an entry found before: its size, time and type code.
  void SetDetails(EntryKind kind, size_t position, uint64_t size, uint32_t mtime, uint8_t fileType);

 private:
  // Both maps are built on first use (the quick walk needs neither) and kept up to date from then on; the
  // parent map is rebuilt from the list after a parent changed, so it always follows list order.
  struct Index {
    mutable std::unordered_map<uint32_t, uint32_t> byInode;  // first record only
    mutable bool byInodeBuilt = false;
    mutable std::unordered_map<uint32_t, std::vector<uint32_t>> byParent;
    mutable bool byParentBuilt = false;
  };
  std::deque<EntryNode>& MutableList(EntryKind kind) { return kind == EntryKind::Folder ? folders_ : files_; }
  Index& IndexOf(EntryKind kind) { return kind == EntryKind::Folder ? folderIndex_ : fileIndex_; }
  const Index& IndexOf(EntryKind kind) const { return kind == EntryKind::Folder ? folderIndex_ : fileIndex_; }
  void Append(EntryKind kind, EntryNode node);

  std::deque<EntryNode> folders_;
  std::deque<EntryNode> files_;
  Index folderIndex_;
  Index fileIndex_;
  std::unordered_map<TreeItemHandle, uint32_t> folderByTreeItem_;
};

}  // namespace sm::ext2
