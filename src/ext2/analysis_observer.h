// analysis_observer.h --- what the analysis workers show the user, as calls the wizard, the CLI and tests implement.
#pragma once

#include <string>

#include "ext2/open_outcome.h"

namespace sm::ext2 {

struct JournalFiles;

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
};

}  // namespace sm::ext2
