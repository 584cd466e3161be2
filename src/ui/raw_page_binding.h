// raw_page_binding.h --- the raw-recovery page of the main window: its controls drive a RawPageModel, which shows
// its view through them and has its scans run by the window's workers.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/report_channel.h"
#include "ui/worker_runner.h"
#include "wizard/raw_page_model.h"

namespace sm::ui {

class MainWizardDialog;

class RawPageBinding : public wizard::RawPageHost {
 public:
  // `chooseFolder` is the File Saving dialog.
  RawPageBinding(MainWizardDialog& window, WorkerRunner& workers,
                 std::function<std::optional<std::string>()> chooseFolder);
  ~RawPageBinding() override;

  // The page while the raw-recovery controls are shown; null otherwise.
  wizard::RawPageModel* page() const { return page_.get(); }

  std::optional<std::string> ChooseDestinationFolder() override;
  void RunScan(std::function<void()> scan, std::function<void()> ended) override;
  // Any thread: the view is rendered on the GUI thread, at once when called there, else posted (a scan's
  // reports are throttled like every worker's).
  void PageChanged() override;

 private:
  // After Next and Back: a fresh page each time the raw controls come up, none once they are gone.
  void Follow();
  void Render();
  void RetirePage();

  MainWizardDialog& window_;
  WorkerRunner& workers_;
  std::function<std::optional<std::string>()> chooseFolder_;
  QObject guiContext_;  // the controls' connections die with the binding
  WorkerId scan_ = kNoWorker;
  std::unique_ptr<wizard::RawPageModel> page_;
  ReportChannel reports_;  // last: posted renderings go before the page
};

}  // namespace sm::ui
