// main_window_recovery.cpp --- the main window's save runs, Settings dialog, file viewing and raw page.
#include "ui/main_window.h"
#include "wizard/control_ids.h"

namespace sm::ui {

SaveRunController& MainWizardDialog::saveRuns() {
  if (!saveRuns_) saveRuns_ = std::make_unique<SaveRunController>(this, runner_, wizard_.workspace());
  return *saveRuns_;
}

RawPageBinding& MainWizardDialog::rawPage() {
  if (!rawPage_)
    rawPage_ = std::make_unique<RawPageBinding>(*this, runner_, [this] { return saveRuns().AskDestination(); });
  return *rawPage_;
}

void MainWizardDialog::StartSaveRun(bool fromListRows) {
  std::vector<bool> selected;
  if (fromListRows) {
    // The file list's rows are the list model's rows, in the same order.
    selected.reserve(static_cast<size_t>(mainList_->topLevelItemCount()));
    for (int i = 0; i < mainList_->topLevelItemCount(); ++i)
      selected.push_back(mainList_->topLevelItem(i)->isSelected());
  }
  saveRuns().Run(fromListRows ? recovery::CopyOutSource::ListRows : recovery::CopyOutSource::CheckedFolders,
                 std::move(selected));
  Refresh();
}

void MainWizardDialog::OpenSaveSettings() { saveRuns().OpenSettings(this); }

void MainWizardDialog::ViewFile(const ext2::EntryNode& file) {
  ViewListFile(wizard_.workspace().volume, wizard_.window().Text(wizard::kTempFolderEdit), file, openWith_);
}

}  // namespace sm::ui
