// raw_page_binding.h --- the raw-recovery page of the main window: its controls drive a RawRecoveryPage and show
// that page's view.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "raw/raw_page.h"

namespace sm::ui {

class MainWizardDialog;

class RawPageBinding : public raw::RawPageHost {
 public:
  // `chooseFolder` is the File Saving dialog.
  RawPageBinding(MainWizardDialog& window, std::function<std::optional<std::string>()> chooseFolder);
  ~RawPageBinding() override;

  // The page while the raw-recovery controls are shown; null otherwise.
  raw::RawRecoveryPage* page() const { return page_.get(); }

  std::optional<std::string> ChooseDestinationFolder() override;
  // Any thread: the view is rendered on the GUI thread, at once when called there, else queued (at most one
  // rendering queued at a time).
  void PageChanged() override;

 private:
  // After Next and Back: a fresh page each time the raw controls come up, none once they are gone.
  void Follow();
  void Render();
  void QueueRender();
  void RetirePage();

  MainWizardDialog& window_;
  std::function<std::optional<std::string>()> chooseFolder_;
  QObject guiContext_;  // queued renderings die with the binding
  std::atomic<bool> renderQueued_{false};
  bool scanStarted_ = false;
  std::unique_ptr<raw::RawRecoveryPage> page_;
};

}  // namespace sm::ui
