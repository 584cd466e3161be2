// file_list.h --- the rows of the file list: which entries a folder shows, in which order, with which texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ext2/entry_tree.h"

namespace sm::ext2 {

enum FileListColumn { kColumnName = 0, kColumnType, kColumnSize, kColumnDate, kColumnTime, kColumnId };
inline constexpr std::array<const char*, 6> kFileListColumnTitles = {"Name", "Type", "Size", "Date", "Time", "ID"};

inline constexpr int kFolderRowImage = 1;
inline constexpr int kFileRowImage = 19;

struct FileListRow {
  bool isFolder = false;
  int image = kFileRowImage;
  std::array<std::string, 6> columns;
  // What the texts show, for the code that acts on a row: never parsed back from the texts.
  uint64_t size = 0;
  uint32_t inode = 0;                     // files
  TreeItemHandle treeItem = kNoTreeItem;  // folders
};

// The list's rows, as the view shows them.
struct FileListModel {
  std::vector<FileListRow> rows;
};

// The type text of a file record's fileType.
std::string_view FileTypeText(uint8_t fileType);

// The date ("07-Mar-2006") and time ("09:05:00") texts of an mtime in local time; "Error" for both when the time,
// read as a signed 32-bit number, is not after 1970-01-01 00:00:00 UTC.
void FormatEntryTime(uint32_t mtime, std::string& date, std::string& time);

FileListRow FolderRow(const EntryNode& folder);
FileListRow FileRow(const EntryNode& file);

// Replaces the rows with the contents of the folder whose inode is `folderKey` (2 for the root): its folders in
// list order, then its files in list order.
void FillFileList(const EntryTree& entries, uint32_t folderKey, FileListModel& list);

}  // namespace sm::ext2
