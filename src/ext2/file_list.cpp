// file_list.cpp --- the rows of the file list: which entries a folder shows, in which order, with which texts.
#include "ext2/file_list.h"

#include <array>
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

namespace {

// Two digits of `value` (0 to 99) at `out`.
void PutTwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// The local time of the start of each minute met lately. Time zones change their offset only at whole minutes, so
// the seconds of a time are those of its minute's start plus the difference; a listing of a folder whose files
// were written together asks for the same few minutes again and again, and localtime_r costs far more than this.
// The cache remembers which zone it was filled in (tzset changes these), so that a new TZ is honoured.
struct MinuteCache {
  static constexpr size_t kSlots = 64;
  struct Slot {
    int64_t minute = -1;
    std::tm local{};
  };
  std::array<Slot, kSlots> slots;
  const char* zoneNames[2] = {nullptr, nullptr};
  long zoneOffset = 0;
  int zoneDaylight = 0;
};

bool LocalTimeOf(int32_t seconds, std::tm& local) {
  thread_local MinuteCache cache;
  if (cache.zoneNames[0] != tzname[0] || cache.zoneNames[1] != tzname[1] || cache.zoneOffset != timezone ||
      cache.zoneDaylight != daylight) {
    cache = MinuteCache{};
    cache.zoneNames[0] = tzname[0];
    cache.zoneNames[1] = tzname[1];
    cache.zoneOffset = timezone;
    cache.zoneDaylight = daylight;
  }
  const int64_t minute = seconds / 60;
  MinuteCache::Slot& slot = cache.slots[static_cast<size_t>(minute) % MinuteCache::kSlots];
  if (slot.minute != minute) {
    const std::time_t start = static_cast<std::time_t>(minute * 60);
    // An offset of odd seconds (some zones before 1972) would move the minute's start; such times are not kept.
    if (localtime_r(&start, &local) == nullptr) return false;
    if (local.tm_sec != 0) {
      const std::time_t t = seconds;
      return localtime_r(&t, &local) != nullptr;
    }
    slot.minute = minute;
    slot.local = local;
  }
  local = slot.local;
  local.tm_sec = static_cast<int>(seconds - minute * 60);
  return true;
}

}  // namespace

void FormatEntryTime(uint32_t mtime, std::string& date, std::string& time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto seconds = static_cast<int32_t>(mtime);
  std::tm local{};
  if (seconds <= 0 || !LocalTimeOf(seconds, local)) {
    date = "Error";
    time = "Error";
    return;
  }
  const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonths[local.tm_mon] : "Err";
  const int year = local.tm_year + 1900;
  if (local.tm_mday < 0 || local.tm_mday > 99 || year < 0 || year > 9999) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d-%s-%04d", local.tm_mday, month, year);
    date = buffer;
  } else {
    // "07-Mar-2006", as %02d-%s-%04d gives it, without the cost of snprintf.
    char text[11] = {0, 0, '-', month[0], month[1], month[2], '-', 0, 0, 0, 0};
    PutTwoDigits(text, local.tm_mday);
    PutTwoDigits(text + 7, year / 100);
    PutTwoDigits(text + 9, year % 100);
    date.assign(text, sizeof text);
  }
  char clock[8] = {0, 0, ':', 0, 0, ':', 0, 0};
  PutTwoDigits(clock, local.tm_hour);
  PutTwoDigits(clock + 3, local.tm_min);
  PutTwoDigits(clock + 6, local.tm_sec);
  time.assign(clock, sizeof clock);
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
