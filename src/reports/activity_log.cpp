// activity_log.cpp --- the plain-text activity log and the pieces written to it.
#include "reports/activity_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/folders.h"
#include "platform/invoking_user.h"
#include "platform/product.h"

namespace sm::reports {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& LogPathSetting() {
  static std::string path;
  return path;
}

int OpenLog(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) GiveToInvokingUser(path, fd);
  return fd;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string LogFilePathFor(const std::string& installFolder) {
  // Run with administrator rights for a user, every folder is writable: the install folder then holds the log
  // only when it is the user's own (in their home), and a system-wide install stays untouched.
  const std::optional<InvokingUser>& user = ProcessInvokingUser();
  const bool writable = user ? IsInFolder(installFolder, user->home) && ::access(installFolder.c_str(), W_OK) == 0
                             : ::access(installFolder.c_str(), W_OK) == 0;
  if (writable) return JoinPath(installFolder, kLogFileName);
  return JoinPath(UserStateFolder(), kLogFileName);
}

std::string DefaultLogFilePath() {
  const auto folder = InstallFolder();
  return folder ? LogFilePathFor(*folder) : std::string();
}

void SetLogFilePath(std::string path) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogPathSetting() = std::move(path);
}

std::string LogFilePath() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return LogPathSetting();
}

bool AppendToLog(std::string_view text) {
  // One writer at a time: the size test, the restart and the write belong together.
  std::lock_guard<std::mutex> lock(LogMutex());
  const std::string& path = LogPathSetting();
  if (path.empty()) return false;
  int fd = OpenLog(path);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > kLogSizeLimit) {
    ::close(fd);
    // A log that cannot be removed keeps growing: the reopened old file is appended to.
    ::unlink(path.c_str());
    fd = OpenLog(path);
    if (fd < 0) return false;
  }
  const bool written = ::lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, text);
  return ::close(fd) == 0 && written;
}

std::string FormatLogTimeStamp(const std::tm& local) {
  static const char* const kWeekdays[] = {"Sunday, ",   "Monday, ", "Tuesday, ", "Wednesday, ",
                                          "Thursday, ", "Friday, ", "Saturday, "};
  static const char* const kMonths[] = {"January ", "February ", "March ",     "April ",   "May ",      "June ",
                                        "July ",    "August ",   "September ", "October ", "November ", "December "};
  const int weekday = local.tm_wday >= 0 && local.tm_wday < 7 ? local.tm_wday : 0;
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  char text[96];
  std::snprintf(text, sizeof text, "%d:%02d - %s%s%02d, %04d", local.tm_hour, local.tm_min, kWeekdays[weekday],
                kMonths[month], local.tm_mday, local.tm_year + 1900);
  return text;
}

std::vector<std::string> StartupHeaderPieces(const std::tm& local) {
  return {"\r\n", "-----------------------Start--------------------------",
          "\r\n", kAppTitle,
          "\r\n", kVersionText,
          "\r\n", FormatLogTimeStamp(local)};
}

void WriteStartupHeader(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  for (const std::string& piece : StartupHeaderPieces(local)) AppendToLog(piece);
}

}  // namespace sm::reports
