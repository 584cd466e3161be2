// directory_list.h --- the list of the folder tree's folders, written for viewing, mailing and printing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ext2/folder_tree.h"

namespace sm::reports {

// Files on drive C (below DriveCRoot()).
inline constexpr const char* kDirectoryListViewFile = "C:\\TreeStructView.txt";
inline constexpr const char* kDirectoryListPrintFile = "C:\\TreeStructPrint.dat";
// Lines of the view file end in CR LF; lines of the print file in the single byte 230.
inline constexpr std::string_view kViewLineEnd = "\r\n";
inline constexpr std::string_view kPrintLineEnd = "\xE6";

std::string DirectoryListViewPath();
std::string DirectoryListPrintPath();

// Calls `line` once per folder of the tree, depth first (a folder, then everything below it, then its next
// sibling), with "parent part" + "-> " + the folder's text. The parent part is the top item's text for folders
// right below it and the parent's ext2::TreeItemPath otherwise; one that begins with "Partition" becomes
// "Root Directory ".
void ForEachDirectoryListLine(const ext2::FolderTreeModel& tree, const std::function<void(const std::string&)>& line);

// Creates (or truncates) `path` and writes every line followed by `lineEnd`. False, with no message, when the
// file cannot be created or written.
bool WriteDirectoryList(const ext2::FolderTreeModel& tree, const std::string& path, std::string_view lineEnd);

}  // namespace sm::reports
