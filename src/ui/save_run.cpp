// save_run.cpp --- the save run's dialogs and the bridge between the copy worker and the GUI thread.
#include "ui/save_run.h"

#include <QPointer>

#include <chrono>

#include "recovery/copy_out.h"
#include "ui/gui_thread.h"
#include "ui/save_dialogs.h"
#include "ui/settings_dialog.h"

namespace sm::ui {
namespace {

using recovery::CopyOutJob;

// The copy worker's reports and questions, on the GUI thread. Progress comes after every block, far more often
// than anyone can read it: the latest values are kept and shown at most every 50 ms, and always before anything
// else is shown or asked and at the end, so the dialog never shows stale figures at a question.
class GuiCopyReports : public recovery::CopyOutObserver, public recovery::CopyOutPrompter {
 public:
  GuiCopyReports(SavingDialog& saving, CopyOutJob& job) : saving_(&saving), job_(job) {}

  void CountingStarted() override {
    RunOnGuiThread([&] {
      counting_ = new CalculatingDialog(saving_, job_);
      counting_->setAttribute(Qt::WA_DeleteOnClose);
      counting_->show();
    });
  }
  void ShowFilesCounted(uint64_t filesTotal) override {
    pendingCount_ = filesTotal;
    if (Due()) Flush();
  }
  void CountingFinished() override {
    Flush();
    RunOnGuiThread([&] {
      if (counting_) counting_->CountingEnded();
    });
  }
  void ShowFile(const recovery::SavingFileFields& fields) override {
    pendingFile_ = fields;
    if (Due()) Flush();
  }
  void ShowProgress(const recovery::SavingProgressFields& fields) override {
    pendingProgress_ = fields;
    if (Due()) Flush();
  }
  MessageResult ShowMessage(const MessageRequest& request) override {
    Flush();
    return sm::ShowMessage(request);
  }
  void CopyFinished() override { Flush(); }

  recovery::ReplacePolicy AskReplace(const std::string&) override {
    Flush();
    // Answered for the worker while the program closes.
    recovery::ReplacePolicy answer = recovery::ReplacePolicy::ReplaceNo;
    RunOnGuiThread([&] {
      if (!guiShuttingDown) answer = ReplaceDialog(saving_).Ask();
    });
    return answer;
  }
  recovery::WriteErrorAnswer AskWriteError(const std::string&, int) override {
    Flush();
    recovery::WriteErrorAnswer answer = recovery::WriteErrorAnswer::Abort;
    RunOnGuiThread([&] {
      if (!guiShuttingDown) answer = WriteErrorDialog(saving_).Ask();
    });
    return answer;
  }

 private:
  bool Due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown_ < std::chrono::milliseconds(50)) return false;
    lastShown_ = now;
    return true;
  }
  void Flush() {
    if (!pendingCount_ && !pendingFile_ && !pendingProgress_) return;
    RunOnGuiThread([&] {
      if (pendingCount_ && counting_) counting_->ShowCount(*pendingCount_);
      if (pendingFile_) saving_->ShowFile(*pendingFile_);
      if (pendingProgress_) saving_->ShowProgress(*pendingProgress_);
    });
    pendingCount_.reset();
    pendingFile_.reset();
    pendingProgress_.reset();
  }

  SavingDialog* saving_;
  CopyOutJob& job_;
  QPointer<CalculatingDialog> counting_;  // gone once it has closed
  std::chrono::steady_clock::time_point lastShown_{};
  std::optional<uint64_t> pendingCount_;
  std::optional<recovery::SavingFileFields> pendingFile_;
  std::optional<recovery::SavingProgressFields> pendingProgress_;
};

}  // namespace

SaveRunController::SaveRunController(QWidget* window, ext2::Ext2Workspace& workspace)
    : window_(window), workspace_(workspace) {}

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
  std::optional<std::string> destination = AskDestination();
  if (!destination) return;
  job_ = std::make_unique<CopyOutJob>();
  job_->source = source;
  job_->destinationPath = *destination;
  job_->selectedRows = std::move(selectedRows);
  SavingDialog saving(window_, *job_);
  GuiCopyReports reports(saving, *job_);
  recovery::CopyOutEngine engine(workspace_, options_, *job_, reports, reports);
  saving.Run([&engine] { engine.StartCopyOut(); });
}

}  // namespace sm::ui
