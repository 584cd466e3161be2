// main_window.h --- MainWizardDialog: the Qt window that renders the wizard's model and forwards the user's actions.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTreeWidget>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "ui/gui_prompter.h"
#include "ui/raw_page_binding.h"
#include "ui/save_run.h"
#include "ui/view_file.h"
#include "ui/wizard_tree_widget.h"
#include "widgets/balloon_window.h"
#include "wizard/main_wizard.h"
#include "wizard/window_model.h"

namespace sm::ui {

class MainWizardDialog;

// Status texts and progress values can come thousands of times a second; the window needs a few a second. The
// latest of each is kept and delivered at most every 50 ms, and always before any other report, so what the user
// finally sees is the same.
class ProgressThrottle {
 public:
  bool Due();
  std::optional<std::string> status;
  std::map<int, int> progress;  // by control
 private:
  std::chrono::steady_clock::time_point last_{};
};

// Delivers a worker's reports to the wizard on the GUI thread, one call at a time and in order.
class QueuedAnalysisObserver : public ext2::AnalysisObserver {
 public:
  QueuedAnalysisObserver(MainWizardDialog& window, ext2::AnalysisObserver& wizard) : window_(window), wizard_(wizard) {}
  void ShowProgressDisplay() override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void OnOpenFailed(const ext2::OpenOutcome& outcome) override;
  void OnWalkEnded() override;
  void OnLostSearchLinked() override;
  void OnFolderTreeShown() override;
  void OnAnalysisFinished() override;
  void EnableFolderTree() override;
  void FileListFilled() override;
  void AppendLog(const std::string& text) override;

 private:
  void Deliver(const std::function<void()>& call, bool fullRefresh);
  void Flush();
  MainWizardDialog& window_;
  ext2::AnalysisObserver& wizard_;
  ProgressThrottle throttle_;
};

// The same for the partition searches.
class QueuedSearchObserver : public PartitionSearchObserver {
 public:
  QueuedSearchObserver(MainWizardDialog& window, PartitionSearchObserver& wizard) : window_(window), wizard_(wizard) {}
  TreeItemHandle AddPartitionNode(const std::string& label) override;
  void DeletePartitionNode(TreeItemHandle node) override;
  void OnPartitionsFound(uint32_t count) override;
  void OnListFull() override;
  void OnSearchPosition(uint64_t sector, uint64_t total) override;
  void OnProgress(int percent) override;
  void OnSearchEnded(const SearchOutcome& outcome) override;

 private:
  void Deliver(const std::function<void()>& call, bool fullRefresh);
  void Flush();
  MainWizardDialog& window_;
  PartitionSearchObserver& wizard_;
  // The latest of each throttled report.
  std::optional<std::pair<uint64_t, uint64_t>> position_;
  std::optional<uint32_t> found_;
  bool listFull_ = false;
  ProgressThrottle throttle_;
};

// A mode radio: a click changes nothing, moving the pointer over it selects its mode, Space activates it.
class HoverModeRadio : public QRadioButton {
  Q_OBJECT
 public:
  using QRadioButton::QRadioButton;
 signals:
  void Hovered();
  void KeyActivated();

 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override { emit Hovered(); }
  void enterEvent(QEnterEvent*) override { emit Hovered(); }
  void keyPressEvent(QKeyEvent* event) override;
};

class MainWizardDialog : public QMainWindow, public wizard::WizardHost {
  Q_OBJECT
 public:
  MainWizardDialog();
  ~MainWizardDialog() override;

  // Opens the wizard (install folder, disks, lists); false when the program must end.
  bool Open();
  wizard::MainWizard& wizard() { return wizard_; }
  // Renders the whole model: controls, lists, trees, menu.
  void Refresh();
  // Renders the controls only (status texts, progress bars, buttons): cheap enough for every progress report.
  void RefreshControls();
  bool WorkerRunning() const { return worker_ != nullptr; }
  // Waits, keeping the window responsive, until the running worker has ended.
  void WaitForWorker();
  // Widgets by control id, for tests.
  QWidget* ControlWidget(int id) const { return controls_.value(id); }
  WizardTreeWidget* TreeWidget() const { return tree_; }
  QTreeWidget* MainList() const { return mainList_; }
  // Balloon help, for tests: the menu prompts' balloon and the balloon of the last mode radio hovered (or null).
  widgets::BalloonWindow* MenuBalloon() const { return menuBalloon_; }
  widgets::BalloonWindow* ModeBalloon() const { return modeBalloon_; }

  // WizardHost
  void StartWorker(std::function<void()> body) override;
  void AppendLog(const std::string& text) override;
  bool OpenWithShell(const std::string& target) override;
  void ShowModeBalloon(int radioId, const std::string& text) override;
  void ShowAbout() override;
  void CloseWindow() override;
  void FocusChanged() override;
  ext2::AnalysisObserver& WorkerReports(ext2::AnalysisObserver& wizard) override;
  PartitionSearchObserver& SearchReports(PartitionSearchObserver& wizard) override;
  BadSectorPrompt* BadSectorQuestion() override;
  // The recovery-state file's dialogs and the print dialog (main_window_reports.cpp).
  std::optional<std::string> AskSaveStateFile() override;
  std::optional<std::string> AskOpenStateFile() override;
  std::unique_ptr<reports::PrintSurface> AskPrinter() override;
  // Tests print into this PDF file instead of asking for a printer.
  void PrintToPdfForTests(std::string path) { printerForTests_ = std::move(path); }

  // Save runs, the Settings dialog, viewing a file and the raw page (main_window_recovery.cpp).
  void StartSaveRun(bool fromListRows) override;
  void OpenSaveSettings() override;
  void ViewFile(const ext2::EntryNode& file) override;
  SaveRunController& saveRuns();
  RawPageBinding& rawPage();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildToolStrip();
  void SyncList(QTreeWidget* widget, const wizard::ListViewModel& model, wizard::ListViewModel& rendered,
                bool withImages);
  void UpdateClock();
  void OnTreeClicked(TreeItemHandle item, int flags);
  void OnListActivated(bool fromEnter);
  void ShowListMenu(const QPoint& pos);
  void ShowTreeMenu(const QPoint& pos);
  // Balloon help (main_window_balloons.cpp).
  void ConnectMenuBalloons();
  void OnMenuHovered(QMenu* menu, QAction* action);
  void ApplyMenuBalloon(const wizard::MenuBalloonDecision& decision);

  wizard::MainWizard wizard_{*this};
  GuiPrompter prompter_{this};
  std::unique_ptr<QueuedAnalysisObserver> queuedObserver_;
  std::unique_ptr<QueuedSearchObserver> queuedSearchObserver_;
  QMap<int, QWidget*> controls_;
  QMap<int, QAction*> commands_;
  WizardTreeWidget* tree_ = nullptr;
  QTreeWidget* mainList_ = nullptr;
  QTreeWidget* rawTypes_ = nullptr;
  QTreeWidget* recovered_ = nullptr;
  QLabel* banner_ = nullptr;
  QLabel* clock_ = nullptr;
  wizard::ListViewModel renderedMain_, renderedRawTypes_, renderedRecovered_;
  std::string renderedBanner_;
  QThread* worker_ = nullptr;
  bool closeApproved_ = false;
  std::string logText_;
  std::optional<std::string> printerForTests_;
  // Declared last: they use the window and the wizard, so they go first.
  std::unique_ptr<SaveRunController> saveRuns_;
  GuiOpenWithPrompter openWith_{this};
  std::unique_ptr<RawPageBinding> rawPage_;
  widgets::BalloonWindow* menuBalloon_ = nullptr;
  QPointer<widgets::BalloonWindow> modeBalloon_;
};

}  // namespace sm::ui
