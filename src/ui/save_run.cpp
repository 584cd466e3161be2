// save_run.cpp --- the save run's dialogs and the bridge between the copy worker and the GUI thread.
#include "ui/save_run.h"

#include <QPointer>

#include "platform/message_box.h"
#include "platform/product.h"
#include "platform/write_target.h"
#include "recovery/copy_out.h"
#include "ui/report_channel.h"
#include "ui/save_dialogs.h"
#include "ui/settings_dialog.h"
#include "wizard/save_run_messages.h"
#include "wizard/save_selection.h"

namespace sm::ui {
namespace {

using recovery::CopyOutJob;

// The copy worker's reports and questions, on the GUI thread. Progress comes after every block, far more often
// than anyone can read it: it is posted through the report channel, which shows the latest values at most every
// 50 ms and always before anything else is shown or asked, so the dialog never shows stale figures at a question.
class GuiCopyReports : public recovery::CopyOutObserver, public recovery::CopyOutPrompter {
 public:
  GuiCopyReports(WorkerRunner& workers, SavingDialog& saving, CopyOutJob& job)
      : workers_(workers), saving_(&saving), job_(job), channel_(workers) {}

  void CountingStarted() override {
    channel_.Send([this] {
      counting_ = new CalculatingDialog(saving_, job_);
      counting_->setAttribute(Qt::WA_DeleteOnClose);
      counting_->show();
    });
  }
  void ShowFilesCounted(uint64_t filesTotal) override {
    channel_.Post({kCountValue, 0}, [this, filesTotal] {
      if (counting_) counting_->ShowCount(filesTotal);
    });
  }
  void CountingFinished() override {
    channel_.Send([this] {
      if (counting_) counting_->CountingEnded();
    });
  }
  void ShowFile(const recovery::SavingFileFields& fields) override {
    channel_.Post({kFileValue, 0}, [this, fields] { saving_->ShowFile(fields); });
  }
  void ShowProgress(const recovery::SavingProgressFields& fields) override {
    channel_.Post({kProgressValue, 0}, [this, fields] { saving_->ShowProgress(fields); });
  }
  void RunRefused(recovery::CopyOutRefusal refusal) override {
    channel_.Send([] {});
    sm::ShowMessage(wizard::CopyOutRefusalMessage(refusal, job_.source, job_.destinationPath));
  }
  // The last values reach the dialog before the worker's end closes it: both travel in order.
  void CopyFinished() override {
    channel_.Send([] {});
  }

  recovery::ReplacePolicy AskReplace(const std::string&) override {
    // Answered for the worker while the program closes.
    recovery::ReplacePolicy answer = recovery::ReplacePolicy::ReplaceNo;
    channel_.Deliver([&] {
      if (workers_.ShuttingDown()) return;
      ReplaceDialog dialog(saving_);
      workers_.CloseOnShutdown(dialog);
      answer = dialog.Ask();
      if (workers_.ShuttingDown()) answer = recovery::ReplacePolicy::ReplaceNo;
    });
    return answer;
  }
  recovery::WriteErrorAnswer AskWriteError(const std::string& fullPath, int error) override {
    recovery::WriteErrorAnswer answer = recovery::WriteErrorAnswer::Abort;
    channel_.Deliver([&] {
      if (workers_.ShuttingDown()) return;
      WriteErrorDialog dialog(saving_, fullPath, error);
      workers_.CloseOnShutdown(dialog);
      answer = dialog.Ask();
      if (workers_.ShuttingDown()) answer = recovery::WriteErrorAnswer::Abort;
    });
    return answer;
  }

 private:
  enum ValueKind : int { kCountValue, kFileValue, kProgressValue };

  WorkerRunner& workers_;
  SavingDialog* saving_;
  CopyOutJob& job_;
  QPointer<CalculatingDialog> counting_;  // gone once it has closed
  ReportChannel channel_;                 // last: queued deliveries that use the members above die first
};

}  // namespace

SaveRunController::SaveRunController(QWidget* window, WorkerRunner& workers, ext2::Ext2Workspace& workspace,
                                     std::function<std::vector<std::string>()> disksBeingRead)
    : window_(window), workers_(workers), workspace_(workspace), disksBeingRead_(std::move(disksBeingRead)) {}

SaveRunController::~SaveRunController() = default;

void SaveRunController::OpenSettings(QWidget* parent) {
  SettingsDialog dialog(parent ? parent : window_, options_);
  dialog.exec();
}

std::optional<std::string> SaveRunController::AskDestination() {
  // The Settings button opens the Settings dialog above File Saving, which stays open.
  FileSavingDialog* self = nullptr;
  FileSavingDialog dialog(window_, [this, &self] { OpenSettings(self); });
  self = &dialog;
  std::string destination = dialog.AskDestination();
  if (destination.empty()) return std::nullopt;
  return destination;
}

void SaveRunController::Run(recovery::CopyOutSource source, std::vector<bool> selectedRows) {
  // Nothing to write: said before any question, and before a destination folder is made.
  if (const auto empty = wizard::EmptySaveSelection(workspace_, source, selectedRows, options_.selectionScope)) {
    ShowMessage({*empty, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
    return;
  }
  std::optional<std::string> destination = AskDestination();
  if (!destination) return;
  if (disksBeingRead_) {
    if (const auto disk = DiskHoldingFolder(*destination, disksBeingRead_())) {
      const std::string question = "The destination folder lies on " + *disk +
                                   ", the disk being read. Writing there can overwrite the deleted files you want "
                                   "to recover.\n\nSave there anyway?";
      if (ShowMessage({question, kAppTitle, MessageIcon::Warning, MessageButtons::YesNo, true}) != MessageResult::Yes)
        return;
    }
  }
  job_ = std::make_unique<CopyOutJob>();
  job_->source = source;
  job_->destinationPath = *destination;
  job_->selectedRows = std::move(selectedRows);
  SavingDialog saving(window_, *job_);
  GuiCopyReports reports(workers_, saving, *job_);
  recovery::CopyOutEngine engine(workspace_, options_, *job_, reports, reports);
  saving.Run(workers_, [&engine] { engine.StartCopyOut(); });
  if (!job_->destinationReady || workers_.ShuttingDown()) return;
  // The summary names every file that is not whole, so the user knows which ones to distrust; long lists are cut.
  const bool clean = job_->AllWhole();
  const std::string summary = std::string(clean ? "Saving finished: every file was written whole."
                                                : "Saving finished, but not every file was written whole.") +
                              "\n\n" + recovery::CopyOutSummary(*job_, 20);
  ShowMessage({summary, kAppTitle, clean ? MessageIcon::Information : MessageIcon::Warning, MessageButtons::Ok, true});
}

}  // namespace sm::ui
