// main_window_host.cpp --- what the window does for the wizard: workers and their reports, closing, the shell,
// the About box, save runs, the Settings dialog, viewing a file, the state-file and print dialogs.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPrintDialog>
#include <QToolButton>
#include <QVBoxLayout>

#include "ext2/lost_search.h"
#include "platform/disk_list.h"
#include "platform/product.h"
#include "platform/shell.h"
#include "reports/activity_log.h"
#include "ui/main_window.h"
#include "ui/qt_print_surface.h"
#include "widgets/art.h"
#include "wizard/control_ids.h"

namespace sm::ui {

ext2::AnalysisObserver& MainWizardDialog::WorkerReports(ext2::AnalysisObserver& wizard) {
  queuedObserver_ = std::make_unique<QueuedAnalysisObserver>(runner_, wizard, [this](bool full) {
    if (full)
      Refresh();
    else
      RefreshControls();
  });
  return *queuedObserver_;
}

PartitionSearchObserver& MainWizardDialog::SearchReports(PartitionSearchObserver& wizard) {
  queuedSearchObserver_ = std::make_unique<QueuedSearchObserver>(runner_, wizard, [this](bool full) {
    if (full)
      Refresh();
    else
      RefreshControls();
  });
  return *queuedSearchObserver_;
}

void MainWizardDialog::StartWorker(std::function<void()> body) {
  if (WorkerRunning()) return;  // the pages that start workers keep a second one from starting
  std::atomic<bool>& stop = wizard_.stopFlag();
  wizardWorker_ = runner_.Start({std::move(body), [&stop] { stop = true; }, [this] { WorkerEnded(); }});
}

void MainWizardDialog::WorkerEnded() {
  Refresh();
  // While the worker ran, the step's tree and buttons were disabled and Qt moved the focus to what stayed enabled
  // (the list beside the tree, a tool-strip button), so the arrow keys did not reach the partitions or folders the
  // work just found.
  QWidget* focus = QApplication::focusWidget();
  const bool movedAside = focus == mainList_ || qobject_cast<QToolButton*>(focus) != nullptr;
  if (focus != nullptr && !movedAside && focus->isVisible() && focus->isEnabled()) return;
  if (tree_->isVisible() && tree_->isEnabled()) tree_->setFocus(Qt::OtherFocusReason);
}

void MainWizardDialog::AppendLog(const std::string& text) { reports::AppendToLog(text); }

BadSectorPrompt* MainWizardDialog::BadSectorQuestion() { return &prompter_; }

bool MainWizardDialog::OpenWithShell(const std::string& target) {
  // The desktop's opener, as a file manager calls it; the application it starts runs on by itself.
  return LaunchDetached("xdg-open", {target});
}

bool MainWizardDialog::HasApplicationFor(const std::string& path) { return DefaultApplicationFor(path).has_value(); }

void MainWizardDialog::ShowHelpWindow() {
  if (!helpWindow_) helpWindow_ = new HelpWindow(this);
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

void MainWizardDialog::ShowAbout() {
  QDialog about(this);
  about.setObjectName("dialog100");
  about.setWindowTitle("About Salvagemeister");
  auto* layout = new QVBoxLayout(&about);
  auto* icon = new QLabel(&about);
  icon->setPixmap(widgets::ResourceIcon(128).pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto* text = new QLabel(QString("%1 (11.06.07)").arg(kAppTitle), &about);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  about.resize(320, 120);
  about.exec();
}

void MainWizardDialog::CloseWindow() {
  closeApproved_ = true;
  if (!runner_.AnyRunning()) {
    close();
    return;
  }
  // Running work is asked to stop; questions it asks from now on are answered for it and an open one is closed.
  // The window closes once the last worker has ended. It does not wait here: this call may have come from a
  // dialog opened above a question that a worker is waiting on, which can only end once this call has returned.
  connect(
      &runner_, &WorkerRunner::AllEnded, this, [this] { close(); }, Qt::SingleShotConnection);
  runner_.RequestShutdown();
}

// --- save runs, Settings, viewing, the raw page ----------------------------------------------------------------

SaveRunController& MainWizardDialog::saveRuns() {
  if (!saveRuns_)
    saveRuns_ = std::make_unique<SaveRunController>(this, runner_, wizard_.workspace(), [this] {
      return std::vector<std::string>{DiskPath(wizard_.context().diskNumber)};
    });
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
  // A deleted file the journal brought back is viewed through the map it gave, unless its first block is another
  // file's now.
  const ext2::JournalRecoveredFile* recovered =
      file.fileType == ext2::kLostDeletedFileType ? wizard_.workspace().journalFiles.Find(file.inode) : nullptr;
  const bool usable = recovered != nullptr &&
                      (recovered->state != ext2::JournalFileState::Overwritten || recovered->replacesInodeMap);
  ViewListFile(wizard_.workspace().volume, wizard_.window().Text(wizard::kTempFolderEdit), file, openWith_,
               usable ? &recovered->blocks : nullptr);
}

// --- the state-file and print dialogs ----------------------------------------------------------------------------

std::optional<std::string> MainWizardDialog::AskSaveStateFile() {
  // The dialog adds ".sav" to a name without an extension before it asks about overwriting, so the question is
  // about the very file that will be written.
  QFileDialog dialog(this, "Save As", QString(), "Recovery information (*.Sav)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("sav");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().first();
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> MainWizardDialog::AskOpenStateFile() {
  // Several files may be chosen; the last one is loaded.
  const QStringList paths = QFileDialog::getOpenFileNames(this, "Open", QString(), "Recovery information (*.sav)");
  if (paths.isEmpty()) return std::nullopt;
  return paths.last().toStdString();
}

std::unique_ptr<reports::PrintSurface> MainWizardDialog::AskPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (printerForTests_) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(*printerForTests_));
    return std::make_unique<QtPrintSurface>(std::move(printer));
  }
  QPrintDialog dialog(printer.get(), this);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return std::make_unique<QtPrintSurface>(std::move(printer));
}

}  // namespace sm::ui
