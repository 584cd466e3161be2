// file_list.cpp --- the rows of the file list: which entries a folder shows, in which order, with which texts.
#include "ext2/file_list.h"

#include <cstdio>
#include <ctime>

namespace sm::ext2 {

std::string_view FileTypeText(uint8_t fileType) {
  switch (fileType) {
    case 1:
      return "Regular FILE";
    case 3:
      return "Character Device FILE";
    case 4:
      return "Block Device File";
    case 6:
      return "Socket File";
    case 7:
      return "Symbolic File";
    case 8:
      return "Deleted FILE";
    default:
      return "FILE";
  }
}

void FormatEntryTime(uint32_t mtime, std::string& date, std::string& time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto seconds = static_cast<int32_t>(mtime);
  std::tm local{};
  const std::time_t t = seconds;
  if (seconds <= 0 || localtime_r(&t, &local) == nullptr) {
    date = "Error";
    time = "Error";
    return;
  }
  const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonths[local.tm_mon] : "Err";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d-%s-%04d", local.tm_mday, month, local.tm_year + 1900);
  date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  time = buffer;
}

FileListRow FolderRow(const EntryNode& folder) {
  FileListRow row;
  row.isFolder = true;
  row.image = kFolderRowImage;
  row.columns[kColumnName] = folder.name;
  row.columns[kColumnType] = "Folder";
  row.columns[kColumnSize] = std::to_string(folder.size);
  FormatEntryTime(folder.mtime, row.columns[kColumnDate], row.columns[kColumnTime]);
  row.columns[kColumnId] = std::to_string(folder.treeItem);
  row.size = folder.size;
  row.inode = folder.inode;
  row.treeItem = folder.treeItem;
  return row;
}

FileListRow FileRow(const EntryNode& file) {
  FileListRow row;
  row.columns[kColumnName] = file.name;
  row.columns[kColumnType] = FileTypeText(file.fileType);
  row.columns[kColumnSize] = std::to_string(file.size);
  FormatEntryTime(file.mtime, row.columns[kColumnDate], row.columns[kColumnTime]);
  row.columns[kColumnId] = std::to_string(file.inode);
  row.size = file.size;
  row.inode = file.inode;
  return row;
}

void FillFileList(const EntryTree& entries, uint32_t folderKey, FileListModel& list) {
  list.rows.clear();
  for (uint32_t position : entries.ChildrenOf(EntryKind::Folder, folderKey)) {
    list.rows.push_back(FolderRow(entries.FolderList()[position]));
  }
  for (uint32_t position : entries.ChildrenOf(EntryKind::File, folderKey)) {
    list.rows.push_back(FileRow(entries.FileList()[position]));
  }
}

}  // namespace sm::ext2
