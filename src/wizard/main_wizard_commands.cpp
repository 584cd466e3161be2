// main_wizard_commands.cpp --- menu commands and tool-strip buttons, and the long tasks they start.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/partition_table_walk.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "reports/activity_log.h"
#include "reports/directory_list.h"
#include "reports/recovery_state.h"
#include "wizard/control_ids.h"
#include "wizard/engine_texts.h"
#include "wizard/main_wizard.h"
#include "wizard/report_mail.h"
#include "wizard/state_commands.h"
#include "wizard/wizard_messages.h"
namespace sm::wizard {
namespace {

// Support details shown by the Support commands.
constexpr const char* kSupportWebSite = "https://salvagemeister.example/support";
// Shown as message text by the Support commands, the telephone numbers one per line, just as
// written.
constexpr const char* kSupportEmail = "support@salvagemeister.example";
constexpr const char* kSupportTelephone = "+1 555 0100\n+44 20 7946 0100\n+49 30 901820";

}  // namespace

// Asks the disk's stop token and the host's reports object for the worker, so both must outlive
// the search. The information box blocks until dismissed, so the page changes only after the user
// has read it.
void MainWizard::StartLostSearch() {
  Inform("This may take long time depending on the size of the disk", kAppTitle);
  // ShowPage runs with the step one lower than the current one, and the step is restored straight
  // after it.
  context_.step -= 1;
  ShowPage(Page::LostSearch);
  context_.step += 1;
  ext2::AnalysisObserver& reports = host_.WorkerReports(*this);
  StopToken& stop = Disk().stop();
  // The lambda captures references, so the workspace, the stop token and the reports object must
  // stay alive until the worker ends. WindowClosed lets go of the entries only once no worker
  // runs.
  host_.StartWorker([this, &stop, &reports] { ext2::RunLostDataSearch(workspace_, stop, reports); });
}

void MainWizard::ViewReport() {
  const std::string log = reports::LogFilePath();
  // An empty path and a path with no file behind it give the same message; the shell is never
  // handed a missing file.
  if (log.empty() || ::access(log.c_str(), F_OK) != 0) {
    Fail("Unable to find log file", kFixedTitle);
    return;
  }
  host_.OpenWithShell(log);
}

// The View and Print commands dereference folderTree_ right after a true answer, so this check is
// what keeps that safe.
bool MainWizard::DirectoryListAvailable() {
  if (context_.step == 2 && folderTree_) return true;
  Fail("Go to step 2 and then use this option");
  return false;
}

void MainWizard::OpenHelp() {
  // Few Linux desktops can show a compiled help file; without a viewer for it the same pages open in the
  // program's own help window, so F1 never does nothing.
  const std::string helpFile = JoinPath(installFolder_, "SalvagemeisterHelp.chm");
  // All three tests must pass, in this order. Any failure, including the shell refusing to open
  // the file, falls through to the help window, so F1 always shows something.
  if (::access(helpFile.c_str(), R_OK) == 0 && host_.HasApplicationFor(helpFile) && host_.OpenWithShell(helpFile))
    return;
  host_.ShowHelpWindow();
}

void MainWizard::StopSearching() {
  MessageResult answer = ShowMessage({kStopQuestion, kFixedTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  // Only the request is set; the worker notices it and ends on its own, and nothing here waits for
  // it.
  if (answer == MessageResult::Yes) Disk().stop().Request();
}

void MainWizard::ConfirmExit() {
  // Guards against a second exit command (the menu and the button) raising a second question while
  // the first is still open. The flag is cleared on No so the next attempt asks again. It stays
  // set on Yes because the window is closing.
  if (context_.exitQuestionOpen) return;
  context_.exitQuestionOpen = true;
  MessageResult answer = ShowMessage({kExitQuestion, kFixedTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  if (answer != MessageResult::Yes) {
    context_.exitQuestionOpen = false;
    return;
  }
  // The entries are let go when the window has closed (WindowClosed), not here: a search or a save run still
  // working reads them until it has stopped.
  host_.CloseWindow();
}

void MainWizard::WindowClosed() { workspace_.entries.ResetEntryTree(); }

// The balloon-help object sees every id first, and an id it handles never reaches the switch.
// Commands that have a greyed state are checked against it here too, so an id that arrives while
// its item is greyed does nothing.
void MainWizard::OnCommand(int id) {
  if (balloonHelp_.OnCommand(id, window_)) return;  // Show Balloon Help and the language items
  switch (id) {
    case kCmdSearchLost:
      if (!window_.IsCommandGreyed(kCmdSearchLost)) StartLostSearch();
      break;
    case kCmdSave:
      if (!window_.IsCommandGreyed(kCmdSave)) host_.StartSaveRun(false);
      break;
    case kCmdTreeSave:
      // Tests the step rather than the greyed state: any step after the partition list allows the
      // save.
      if (context_.step > 1) host_.StartSaveRun(false);
      break;
    case kCmdSaveSettings:
      if (!window_.IsCommandGreyed(kCmdSaveSettings)) host_.OpenSaveSettings();
      break;
    case kCmdSaveLog:
      if (!window_.IsCommandGreyed(kCmdSaveLog)) SaveRecoveryState(stateAdapter_, Disk().partitions(), workspace_);
      break;
    case kCmdLoadLog:
      if (!window_.IsCommandGreyed(kCmdLoadLog)) LoadRecoveryState(stateAdapter_, Disk().partitions(), workspace_);
      break;
    case kCmdViewReport:
      ViewReport();
      break;
    case kCmdEmailReport:
      EmailReport(reports::LogFilePath());
      break;
    case kCmdDirectoryListView:
      // The list is written with CRLF line ends, and the shell opens it only when writing
      // succeeded.
      if (DirectoryListAvailable() &&
          reports::WriteDirectoryList(folderTree_->model(), reports::DirectoryListViewPath(), "\r\n"))
        host_.OpenWithShell(reports::DirectoryListViewPath());
      break;
    case kCmdDirectoryListPrint:
      if (DirectoryListAvailable())
        reports::PrintDirectoryList(folderTree_->model(), [this] { return host_.AskPrinter(); });
      break;
    case kCmdDirectoryListEmail:
      // Unlike View and Print, this has no guard: the step, and the model or null when there is no
      // folder tree, are passed on as they are.
      EmailDirectoryList(context_.step, folderTree_ ? &folderTree_->model() : nullptr);
      break;
    case kCmdExit:
    case kExitButton:
      ConfirmExit();
      break;
    case kCmdUpdate:
      Inform("Currently This Feature Is Not Available", "Verodederi");
      break;
    case kCmdSupportOnline:
      host_.OpenWithShell(kSupportWebSite);
      break;
    case kCmdSupportEmail:
      Inform(std::string("Send email to ") + kSupportEmail, kAppTitle);
      break;
    case kCmdSupportTelephone:
      Inform(kSupportTelephone, "Telephonic Support");
      break;
    case kCmdHelpContents:
    case kHelpButton:
      OpenHelp();
      break;
    case kCmdRunAsAdministrator:
      RunAsAdministrator();
      break;
    case kCmdAbout:
    case kCmdAboutSystemMenu:
      host_.ShowAbout();
      break;
    case kLoadLogButton:
      LoadLogToolButton(stateAdapter_, Disk().partitions(), workspace_);
      break;
    case kSaveLogButton:
      SaveLogToolButton(stateAdapter_, Disk().partitions(), workspace_);
      break;
    case kSaveDataButton:
      if (context_.step >= 2)
        host_.StartSaveRun(false);
      else
        Fail("Go to step 2 and then use this option");
      break;
    case kStopSearchingButton:
      StopSearching();
      break;
    case kSearchMoreButton:
      // Both conditions must hold, so the id does nothing while the button is hidden or disabled.
      if (window_.IsShown(kSearchMoreButton) && window_.IsEnabled(kSearchMoreButton)) StartSearchMore();
      break;
    default:
      break;
  }
}

void MainWizard::StartWholeDiskSearch() {
  PartitionSearchObserver& reports = host_.SearchReports(searchObserver_);
  DiskContext& disk = Disk();
  // Set before the worker starts, because OnProgress picks its progress bar from this value and
  // OnSearchEnded picks the next page from it.
  runningSearch_ = RunningSearch::Whole;
  host_.StartWorker([&disk, &reports] { SearchWholeDisk(disk, reports); });
}

void MainWizard::StartSearchMore() {
  PartitionSearchObserver& reports = host_.SearchReports(searchObserver_);
  DiskContext& disk = Disk();
  runningSearch_ = RunningSearch::More;
  // The searching page is shown before the worker starts, so the first progress report finds its
  // bar already on screen.
  ShowPage(Page::SearchingMore);
  host_.StartWorker([&disk, &reports] { SearchMorePartitions(disk, reports); });
}

}  // namespace sm::wizard
