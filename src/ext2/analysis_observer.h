// analysis_observer.h --- what the analysis workers show the user, as calls the wizard, the CLI and tests implement.
#pragma once

#include <cstdint>
#include <string>

#include "ext2/open_outcome.h"

namespace sm::ext2 {

struct JournalFiles;

// The steps of the lost-data search after its inode scan that take long enough on a large volume to be named
// while they run. The words for them are the wizard's.
enum class LostSearchStep : uint8_t {
  ReadingJournal,  // the whole log area of the journal is read
  JournalFiles,    // deleted files are taken back from the journal's copies, named and put in their folders
};

// Workers never touch a widget: every visible effect of an analysis or a lost-data search is one of these calls,
// made on the worker's thread in the order the user would see them. The defaults do nothing. How the wizard
// shows each event (pages, steps, messages) is its own business.
class AnalysisObserver {
 public:
  virtual ~AnalysisObserver() = default;

  // Shows the progress display of the wizard (the bar and the status line).
  virtual void ShowProgressDisplay() {}
  virtual void SetStatus(const std::string& text) { (void)text; }
  // 0 to 99 for analyses, 0 to 100 for searches.
  virtual void SetProgress(int percent) { (void)percent; }
  // The volume could not be opened; the analysis ends here.
  virtual void OnOpenFailed(const OpenOutcome& outcome) { (void)outcome; }
  // The analysis's directory walk has ended (or was stopped); the folder tree is rebuilt next.
  virtual void OnWalkEnded() {}
  // The lost-data search has linked what it found; the folder tree is rebuilt next.
  virtual void OnLostSearchLinked() {}
  // The folder tree has been built and may be enabled.
  virtual void EnableFolderTree() {}
  // The folder tree is ready to be shown with the root's files.
  virtual void OnFolderTreeShown() {}
  // The file list model has been refilled.
  virtual void FileListFilled() {}
  // One piece appended to the activity log.
  virtual void AppendLog(const std::string& text) { (void)text; }
  // The quick analysis has shown its tree and counts: its work is done.
  virtual void OnAnalysisFinished() {}
  // The lost-data search read the volume's journal (a volume without one says nothing): how many deleted files it
  // brought back, whole, partial or overwritten.
  virtual void OnJournalFilesFound(const JournalFiles& files) { (void)files; }
  // The lost-data search is at `step`, `percent` (0 to 100) through it: shown as the status and the progress.
  virtual void OnLostSearchStep(LostSearchStep step, int percent) {
    (void)step;
    (void)percent;
  }
};

}  // namespace sm::ext2
