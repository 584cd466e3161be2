// directory_list.cpp --- the list of the folder tree's folders, written for viewing, mailing and printing.
#include "reports/directory_list.h"

#include <cstdio>
#include <vector>

#include "platform/folders.h"
#include "platform/invoking_user.h"

namespace sm::reports {

std::string DirectoryListViewPath() { return DriveCPath(kDirectoryListViewFile); }
std::string DirectoryListPrintPath() { return DriveCPath(kDirectoryListPrintFile); }

void ForEachDirectoryListLine(const ext2::FolderTreeModel& tree, const std::function<void(const std::string&)>& line) {
  const TreeItemHandle top = tree.topItem();
  if (!tree.Contains(top)) return;
  // An explicit stack, so a deep hierarchy cannot exhaust the call stack. Children are pushed in reverse so
  // that they come off in tree order.
  std::vector<TreeItemHandle> pending(tree.Children(top).rbegin(), tree.Children(top).rend());
  while (!pending.empty()) {
    const TreeItemHandle item = pending.back();
    pending.pop_back();
    const TreeItemHandle parent = tree.Parent(item);
    std::string parentPart = parent == top ? tree.Text(top) : ext2::TreeItemPath(tree, parent);
    if (parentPart.compare(0, 9, "Partition") == 0) parentPart = "Root Directory ";
    line(parentPart + "-> " + tree.Text(item));
    const auto& children = tree.Children(item);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

bool WriteDirectoryList(const ext2::FolderTreeModel& tree, const std::string& path, std::string_view lineEnd) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  GiveToInvokingUser(path, ::fileno(file));
  bool written = true;
  ForEachDirectoryListLine(tree, [&](const std::string& text) {
    written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
              std::fwrite(lineEnd.data(), 1, lineEnd.size(), file) == lineEnd.size();
  });
  return std::fclose(file) == 0 && written;
}

}  // namespace sm::reports
