// save_run.h --- a save run from the GUI: File Saving, then Saving with the copy on a worker thread, and the
// worker's reports and questions delivered to the dialogs on the GUI thread.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ext2/ext2_workspace.h"
#include "recovery/copy_out_job.h"
#include "recovery/save_options.h"
#include "ui/worker_runner.h"

namespace sm::ui {

class SaveRunController {
 public:
  SaveRunController(QWidget* window, WorkerRunner& workers, ext2::Ext2Workspace& workspace);
  ~SaveRunController();

  // The saving options: in memory for as long as the program runs.
  recovery::SaveOptions& options() { return options_; }
  // The Settings dialog over the options, modal above `parent`.
  void OpenSettings(QWidget* parent);
  // The File Saving dialog: the folder, or nullopt when the user cancels or leaves the edit empty.
  std::optional<std::string> AskDestination();
  // One save run. `selectedRows` (ListRows only) holds the file list's selected state by row.
  void Run(recovery::CopyOutSource source, std::vector<bool> selectedRows = {});
  // The last run's job (its totals and outcomes), for tests; null before the first run.
  const recovery::CopyOutJob* lastJob() const { return job_.get(); }

 private:
  QWidget* window_;
  WorkerRunner& workers_;
  ext2::Ext2Workspace& workspace_;
  recovery::SaveOptions options_;
  std::unique_ptr<recovery::CopyOutJob> job_;
};

}  // namespace sm::ui
