// copy_out_summary.cpp --- the closing summary of a save run: what was written whole, and what was not, by name.
#include <string>

#include "recovery/copy_out_job.h"
#include "recovery/progress_texts.h"

namespace sm::recovery {
namespace {

// Appends one line of the form "label: count" followed by a newline.
void AddLine(std::string& text, const std::string& label, uint64_t count) {
  text += label + ": " + std::to_string(count) + "\n";
}

void AddNames(std::string& text, const std::vector<std::string>& names, size_t maxNames) {
  size_t shown = 0;
  for (const std::string& name : names) {
    // The check runs before each name, so exactly maxNames names are printed before the tail: with
    // 5 names and maxNames 3, three names and then "... and 2 more". With maxNames 0 only the tail
    // appears, and the default SIZE_MAX never cuts the list.
    if (shown++ == maxNames) {
      text += "  ... and " + std::to_string(names.size() - maxNames) + " more\n";
      break;
    }
    text += "  " + name + "\n";
  }
}

}  // namespace

std::string CopyOutSummary(const CopyOutJob& job, size_t maxNames) {
  std::string text;
  // filesWritten also counts files written with zeros, so files with unreadable blocks and with
  // blocks taken are subtracted to leave only the whole ones.
  AddLine(text, "Written whole", job.filesWritten - job.filesWithUnreadableBlocks - job.filesWithBlocksTaken);
  AddLine(text, "Written with zeros where the disk could not be read", job.filesWithUnreadableBlocks);
  AddNames(text, job.filesWithZeros, maxNames);
  AddLine(text, "Renamed to keep apart names that became equal", job.filesRenamed);
  std::vector<std::string> renames;
  // Each rename is shown as the name it had, then "->", then the path written.
  for (const auto& [from, to] : job.renamedFiles) renames.push_back(from + " -> " + to);
  AddNames(text, renames, maxNames);
  AddLine(text, "Not replaced", job.filesNotReplaced);
  // These sections appear only when their count is above zero. The written, renamed, not-replaced,
  // failed and filtered lines always appear.
  if (job.filesIncomplete > 0) {
    AddLine(text, "Cut short by Stop or Skip, kept as .partial", job.filesIncomplete);
    AddNames(text, job.partialFiles, maxNames);
  }
  if (job.filesWithoutData > 0) {
    AddLine(text, std::string("Listed but not written, ") + kNoDataLeft, job.filesWithoutData);
    AddNames(text, job.filesNoData, maxNames);
  }
  if (job.filesWithBlocksTaken > 0) {
    AddLine(text, std::string("Deleted files ") + kJournalBlocksTaken + ", kept as .partial", job.filesWithBlocksTaken);
    AddNames(text, job.blocksTakenFiles, maxNames);
  }
  if (job.filesOverwritten > 0) {
    AddLine(text, std::string("Listed but not written, ") + kFirstBlockTaken, job.filesOverwritten);
    AddNames(text, job.overwrittenFiles, maxNames);
  }
  AddLine(text, "Failed", job.filesFailed);
  AddNames(text, job.failedFiles, maxNames);
  // The files of these folders are listed again under Failed.
  if (!job.failedFolders.empty()) {
    AddLine(text, "Folders that could not be made", job.failedFolders.size());
    AddNames(text, job.failedFolders, maxNames);
  }
  AddLine(text, "Skipped by filters", job.filesFiltered);
  // The exact count for scripts, and the size a person reads.
  text += "Bytes written: " + std::to_string(job.bytesWritten) + " (" + SizeText(job.bytesWritten) + ")\n";
  return text;
}

}  // namespace sm::recovery
