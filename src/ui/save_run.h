// save_run.h --- a save run from the GUI: File Saving, then Saving with the copy on a worker thread, and the
// worker's reports and questions delivered to the dialogs on the GUI thread.
#pragma once

#include <QWidget>
#include <functional>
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
  // `disksBeingRead` gives the paths of the disks the analysis reads, for the question before saving onto one.
  SaveRunController(QWidget* window, WorkerRunner& workers, ext2::Ext2Workspace& workspace,
                    std::function<std::vector<std::string>()> disksBeingRead = {});
  ~SaveRunController();

  // The saving options: in memory for as long as the program runs.
  recovery::SaveOptions& options() { return options_; }
  // The Settings dialog over the options, modal above `parent`.
  void OpenSettings(QWidget* parent);
  // The File Saving dialog: the folder, or nullopt when the user cancels or leaves the edit empty.
  std::optional<std::string> AskDestination();
  // One save run. `selectedRows` (ListRows only) holds the file list's selected state by row. A destination on
  // a disk being read is asked about first; the run ends with a summary of what was and was not written whole.
  void Run(recovery::CopyOutSource source, std::vector<bool> selectedRows = {});
  // The last run's job (its totals and outcomes), for tests; null before the first run.
  const recovery::CopyOutJob* lastJob() const { return job_.get(); }

 private:
  QWidget* window_;
  WorkerRunner& workers_;
  ext2::Ext2Workspace& workspace_;
  std::function<std::vector<std::string>()> disksBeingRead_;
  recovery::SaveOptions options_;
  std::unique_ptr<recovery::CopyOutJob> job_;
};

}  // namespace sm::ui
