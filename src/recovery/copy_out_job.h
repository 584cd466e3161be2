// copy_out_job.h --- the state of one save run and the interfaces through which it reports and asks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sm::recovery {

// What a save run copies: the checked folders of the folder tree, or rows of the file list.
enum class CopyOutSource : uint16_t { CheckedFolders = 1, ListRows = 2 };

// The answers of the Replace File Confirmation question; Yes/No to All last for the rest of the run.
enum class ReplacePolicy : uint32_t { ReplaceYes = 0, ReplaceNo = 1, ReplaceYesToAll = 2, ReplaceNoToAll = 3 };

// The answers of the Error Writing Destination question.
enum class WriteErrorAnswer { Abort, Skip };

// Why a save run wrote nothing at all. The caller words it: the GUI in a message, the command line on stderr.
enum class CopyOutRefusal : uint8_t {
  None,
  InvalidDestination,  // the destination folder could not be made or opened
  NothingSelected,     // no folder of the tree is checked: nothing was made
};


// One save run. The flags are set by the Saving dialog's buttons (or the command line) on another thread and
// polled by the worker once per run of blocks, per file, per folder and per list row.
struct CopyOutJob {
  CopyOutSource source = CopyOutSource::CheckedFolders;
  std::string destinationPath;
  // ListRows: the selected state of each row of the file list, by row index (missing rows count as unselected).
  std::vector<bool> selectedRows;

  uint64_t filesTotal = 0;  // counted by CountSelection
  uint64_t bytesTotal = 0;
  uint64_t bytesDone = 0;
  uint64_t filesDone = 0;  // files that passed the filters
  uint32_t foldersVisited = 0;
  int64_t startTime = 0;  // seconds

  std::atomic<bool> saveStopRequested{false};   // Stop, or Abort in the write-error question
  std::atomic<bool> skipCurrentFile{false};     // Skip; cleared at the start of every file
  std::atomic<bool> countStopRequested{false};  // Stop (and Yes) in the Calculating File Size dialog
  std::atomic<bool> copyFinished{false};
  bool destinationReady = false;  // the destination was made and opened: the run wrote, or tried to
  CopyOutRefusal refusal = CopyOutRefusal::None;
  ReplacePolicy replacePolicy = ReplacePolicy::ReplaceYes;

  // How each file of the run ended, for the closing summaries. Paths are those written (or that would have
  // been), so the user can find each file.
  uint64_t filesWritten = 0;               // written to the end, whole or with zeros
  uint64_t filesFiltered = 0;              // left out by the deleted, date or extension filter
  uint64_t filesNotReplaced = 0;           // an existing file kept by No or No to All
  uint64_t filesFailed = 0;                // could not be created or written; nothing is left under its name
  uint64_t filesIncomplete = 0;            // ended early by Stop or Skip; kept as NAME.partial
  uint64_t filesWithUnreadableBlocks = 0;  // written, with zeros where the disk could not be read
  uint64_t filesRenamed = 0;               // written under "name~N" because another entry of the folder took the name
  uint64_t filesWithoutData = 0;           // deleted files whose inode maps no block any more: listed, not written
  uint64_t bytesWritten = 0;               // bytes of the files written completely
  // Deleted files brought back through the journal with blocks now another file's: written as NAME.partial with
  // zeros there; and those whose first block is another file's now: listed, not written.
  uint64_t filesWithBlocksTaken = 0;
  uint64_t filesOverwritten = 0;
  std::vector<std::string> blocksTakenFiles;
  std::vector<std::string> overwrittenFiles;
  std::vector<std::string> failedFiles;    // "path: reason"
  std::vector<std::string> failedFolders;  // "path: reason"; their files are in failedFiles too
  std::vector<std::string> filesWithZeros;
  std::vector<std::string> partialFiles;  // the NAME.partial paths
  std::vector<std::string> filesNoData;
  std::vector<std::pair<std::string, std::string>> renamedFiles;  // (the name it had, the path written)

  void ClearOutcomes() {
    destinationReady = false;
    refusal = CopyOutRefusal::None;
    filesWritten = filesFiltered = filesNotReplaced = filesFailed = filesIncomplete = 0;
    filesWithUnreadableBlocks = filesRenamed = filesWithoutData = bytesWritten = 0;
    filesWithBlocksTaken = filesOverwritten = 0;
    blocksTakenFiles.clear();
    overwrittenFiles.clear();
    failedFiles.clear();
    failedFolders.clear();
    filesWithZeros.clear();
    partialFiles.clear();
    filesNoData.clear();
    renamedFiles.clear();
  }
  // Every file that passed the filters was written whole (files not replaced were kept as the user chose).
  bool AllWhole() const {
    return filesFailed == 0 && failedFolders.empty() && filesIncomplete == 0 && filesWithUnreadableBlocks == 0 &&
           filesWithoutData == 0 && filesWithBlocksTaken == 0 && filesOverwritten == 0;
  }
};

// The reason given for a deleted file that is listed but not written.
inline constexpr const char* kNoDataLeft = "no data left in the inode";
// Files brought back through the journal: some of their blocks, or the first one, belong to another file now.
inline constexpr const char* kJournalBlocksTaken = "written with zeros where their blocks belong to another file now";
inline constexpr const char* kFirstBlockTaken = "its first block belongs to another file now";
// The suffix of a file ended early by Stop or Skip.
inline constexpr const char* kPartialSuffix = ".partial";

// The closing summary of a run, one line per kind of outcome and the files concerned by name below it: the same
// text for the command line and the GUI's last message. At most `maxNames` names per list (the rest counted).
std::string CopyOutSummary(const CopyOutJob& job, size_t maxNames = SIZE_MAX);

// The fields of the Saving dialog that name the current file.
struct SavingFileFields {
  std::string fileName;    // 1071
  std::string folderPath;  // 1075
  std::string filesText;   // 1072: "done / counted"
};

// The fields refreshed after each piece of a file written.
struct SavingProgressFields {
  std::string fileBytesText;                 // 1074: "written / size"
  uint64_t percent = 0;                      // 1145 position (may pass 100 when counting was stopped early)
  std::string percentText;                   // 1145 caption: "N% Completed"
  std::string megabytesDone;                 // 1143: "N MB"
  std::string megabytesTotal;                // 1144
  std::optional<std::string> timeRemaining;  // 1146: "M Min S Sec"; empty: keep the shown text
  std::optional<std::string> timeElapsed;    // 1147
  uint64_t fileBytesWritten = 0;             // the numbers behind 1074, for whoever needs them as numbers
  uint64_t fileBytes = 0;
};

// What a save run shows. Called on the worker's thread; the GUI posts to its own thread, tests record.
class CopyOutObserver {
 public:
  virtual ~CopyOutObserver() = default;
  // The Calculating File Size dialog opens, shows the running count, and closes.
  virtual void CountingStarted() {}
  virtual void ShowFilesCounted(uint64_t filesTotal) { (void)filesTotal; }
  virtual void CountingFinished() {}
  virtual void ShowFile(const SavingFileFields& fields) { (void)fields; }
  virtual void ShowProgress(const SavingProgressFields& fields) { (void)fields; }
  // A file has ended (written, skipped, failed); for logs and the command line's summary.
  virtual void FileEnded(const std::string& fullPath, const std::string& outcome) { (void)fullPath, (void)outcome; }
  // The run writes nothing, for the reason given (also left in the job's `refusal`).
  virtual void RunRefused(CopyOutRefusal refusal) { (void)refusal; }
  // The run is over (the Saving dialog closes).
  virtual void CopyFinished() {}
};

// The questions of a save run; each blocks the worker until answered.
class CopyOutPrompter {
 public:
  virtual ~CopyOutPrompter() = default;
  // "Replace File Confirmation" for an existing destination file.
  virtual ReplacePolicy AskReplace(const std::string& fullPath) = 0;
  // "Error Writing Destination" for a file that cannot be created or written; `error` is the errno.
  virtual WriteErrorAnswer AskWriteError(const std::string& fullPath, int error) = 0;
};

}  // namespace sm::recovery
