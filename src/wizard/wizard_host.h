// wizard_host.h --- what the wizard asks of the program around it: threads, the log, the shell, closing.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "disk/bad_sector_policy.h"
#include "ext2/analysis_observer.h"
#include "ext2/entry_tree.h"
#include "partition/partition_search.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "reports/directory_list_printer.h"

namespace sm::wizard {

class WizardHost {
 public:
  virtual ~WizardHost() = default;
  // Runs `body` on a worker thread. The GUI marshals the worker's reports back to its own thread; tests run the
  // body at once on the calling thread.
  virtual void StartWorker(std::function<void()> body) = 0;
  // Appends one piece of text to the activity log.
  virtual void AppendLog(const std::string& text) = 0;
  // Opens a file or address with the desktop's default application; false when nothing could open it.
  virtual bool OpenWithShell(const std::string& target) {
    (void)target;
    return false;
  }
  // Shows a balloon with `text` at the pointer over mode radio `radioId`.
  virtual void ShowModeBalloon(int radioId, const std::string& text) { (void)radioId, (void)text; }
  // Whether the desktop has an application registered for the file's type.
  virtual bool HasApplicationFor(const std::string& path) {
    (void)path;
    return false;
  }
  // Shows the program's own help window (the help pages built into the program).
  virtual void ShowHelpWindow() {}
  // Shows the About box.
  virtual void ShowAbout() {}
  // Closes the main window, which ends the program.
  virtual void CloseWindow() {}
  // Ends the program at once with `exitCode` (the disk description store cannot be used).
  virtual void EndProgram(int exitCode) { std::exit(exitCode); }
  // The wizard moved the keyboard focus (to a tree or the main list).
  virtual void FocusChanged() {}
  // The observer a worker reports to. The GUI gives a stand-in that delivers each call to `wizard` on the GUI
  // thread; the default hands out the wizard itself (tests run workers on the calling thread).
  virtual ext2::AnalysisObserver& WorkerReports(ext2::AnalysisObserver& wizard) { return wizard; }
  // Who answers the bad-sector question for the disks the wizard opens (nullptr: Retry without asking).
  virtual BadSectorPrompt* BadSectorQuestion() { return nullptr; }
  // The same for the partition searches.
  virtual PartitionSearchObserver& SearchReports(PartitionSearchObserver& wizard) { return wizard; }
  // Opens a file of the file list for viewing (a temporary copy handed to the shell).
  virtual void ViewFile(const ext2::EntryNode& file) { (void)file; }
  // A save run of the checked folders (fromListRows false) or of the selected list rows (true).
  virtual void StartSaveRun(bool fromListRows) { (void)fromListRows; }
  virtual void OpenSaveSettings() {}
  // The Save As dialog for a recovery-state file ("*.Sav", asks before overwriting); nullopt on Cancel.
  virtual std::optional<std::string> AskSaveStateFile() { return std::nullopt; }
  // The Open dialog for a recovery-state file ("*.sav"; the last file chosen); nullopt on Cancel.
  virtual std::optional<std::string> AskOpenStateFile() { return std::nullopt; }
  // The print dialog (no page ranges, no printing to a file); null when cancelled.
  virtual std::unique_ptr<reports::PrintSurface> AskPrinter() { return nullptr; }
  // Says that disks cannot be read (`text`), with a "Run as Administrator" button beside OK when `offerRestart`;
  // true when the user pressed it.
  virtual bool AskAboutUnreadableDisks(const std::string& text, bool offerRestart) {
    (void)offerRestart;
    ShowMessage({text, kAppTitle, MessageIcon::Warning, MessageButtons::Ok, true});
    return false;
  }
  // Runs `command` (pkexec, the program and its arguments) in place of this run: the window goes away while it
  // runs and the program ends with its status once it has ended; when pkexec does not run the program, the
  // window comes back and the host calls MainWizard::OnAdministratorRestartFailed.
  virtual void RestartElevated(const std::vector<std::string>& command) { (void)command; }
};

}  // namespace sm::wizard
