// activity_log.h --- the plain-text activity log (in the install folder, or the user's state folder when the
// install folder is read-only) and the pieces written to it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace sm::reports {

inline constexpr const char* kLogFileName = "ActivityLog.txt";
// A log larger than this when the next piece comes is started afresh.
inline constexpr uint64_t kLogSizeLimit = 5 * 1024 * 1024;

// Where the log of the install folder `installFolder` is kept: its ActivityLog.txt when the program may write
// there, else (a system-wide install, read-only for the user) ActivityLog.txt in UserStateFolder().
std::string LogFilePathFor(const std::string& installFolder);

// LogFilePathFor the install folder; empty when there is no install folder.
std::string DefaultLogFilePath();

// The process-wide log path; empty (the default) loses every piece.
void SetLogFilePath(std::string path);
std::string LogFilePath();

// Appends `text` to the log at LogFilePath(), restarting the file first when it is larger than kLogSizeLimit.
// Every call opens and closes the file. Appends are serialised within the process, so pieces written by several
// threads never interleave or get lost. False when the piece could not be written; callers go on regardless.
bool AppendToLog(std::string_view text);

// "20:09 - Wednesday, January 03, 2007": hour without a leading zero, two-digit minute and day.
std::string FormatLogTimeStamp(const std::tm& local);

// The pieces written when the main window opens: a line break, then the header with the product title, the
// version and the local time stamp. The file never ends with a line break; every entry starts with one.
std::vector<std::string> StartupHeaderPieces(const std::tm& local);
void WriteStartupHeader(std::time_t now);

}  // namespace sm::reports
