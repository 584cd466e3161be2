// analysis_observer.h --- what the analysis workers show the user, as calls the wizard, the CLI and tests implement.
#pragma once

#include <string>

#include "platform/message_box.h"

namespace sm::ext2 {

// Workers never touch a widget: every visible effect of an analysis or a lost-data search is one of these calls,
// made on the worker's thread in the order the user would see them. The defaults do nothing, except
// ShowMessage, which goes to the process-wide message presenter.
class AnalysisObserver {
 public:
  virtual ~AnalysisObserver() = default;

  // Shows the progress display of the wizard (the bar and the status line).
  virtual void ShowProgressDisplay() {}
  virtual void SetStatus(const std::string& text) { (void)text; }
  // 0 to 99 for analyses, 0 to 100 for searches.
  virtual void SetProgress(int percent) { (void)percent; }
  // The wizard's page switch with the page codes of the main window.
  virtual void ShowPage(int page) { (void)page; }
  // Adds `delta` (+1 or -1) to the wizard's step.
  virtual void ChangeStep(int delta) { (void)delta; }
  // The folder tree has been built and may be enabled.
  virtual void EnableFolderTree() {}
  // The file list model has been refilled.
  virtual void FileListFilled() {}
  // One piece appended to the activity log.
  virtual void AppendLog(const std::string& text) { (void)text; }
  virtual MessageResult ShowMessage(const MessageRequest& request) { return sm::ShowMessage(request); }
};

}  // namespace sm::ext2
