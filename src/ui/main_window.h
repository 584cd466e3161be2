// main_window.h --- MainWizardDialog: the Qt window that renders the wizard's model and forwards the user's actions.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "ui/balloon_binding.h"
#include "ui/gui_prompter.h"
#include "ui/help_window.h"
#include "ui/hover_mode_radio.h"
#include "ui/queued_reports.h"
#include "ui/raw_page_binding.h"
#include "ui/save_run.h"
#include "ui/view_file.h"
#include "ui/window_renderer.h"
#include "ui/wizard_tree_widget.h"
#include "ui/worker_runner.h"
#include "wizard/main_wizard.h"
#include "wizard/window_model.h"

namespace sm::ui {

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
  // The wizard's worker (analysis, search, lost-data search).
  bool WorkerRunning() const { return runner_.Running(wizardWorker_); }
  // Waits, keeping the window responsive, until the wizard's worker has ended.
  void WaitForWorker() { runner_.Wait(wizardWorker_); }
  // Every long task of the window runs through this.
  WorkerRunner& workers() { return runner_; }
  // Widgets by control id, for tests.
  QWidget* ControlWidget(int id) const { return renderer_.Control(id); }
  WizardTreeWidget* TreeWidget() const { return tree_; }
  QTreeWidget* MainList() const { return mainList_; }
  // Balloon help, for tests: the menu prompts' balloon and the balloon of the last mode radio hovered (or null).
  widgets::BalloonWindow* MenuBalloon() const { return balloons_.menuBalloon(); }
  widgets::BalloonWindow* ModeBalloon() const { return balloons_.modeBalloon(); }

  // WizardHost
  void StartWorker(std::function<void()> body) override;
  void AppendLog(const std::string& text) override;
  bool OpenWithShell(const std::string& target) override;
  bool HasApplicationFor(const std::string& path) override;
  void ShowHelpWindow() override;
  // The program's own help window while it is open, for tests.
  HelpWindow* helpWindow() const { return helpWindow_; }
  void ShowModeBalloon(int radioId, const std::string& text) override { balloons_.ShowModeBalloon(radioId, text); }
  void ShowAbout() override;
  void CloseWindow() override;
  void FocusChanged() override;
  ext2::AnalysisObserver& WorkerReports(ext2::AnalysisObserver& wizard) override;
  PartitionSearchObserver& SearchReports(PartitionSearchObserver& wizard) override;
  BadSectorPrompt* BadSectorQuestion() override;
  // The recovery-state file's dialogs and the print dialog.
  std::optional<std::string> AskSaveStateFile() override;
  std::optional<std::string> AskOpenStateFile() override;
  std::unique_ptr<reports::PrintSurface> AskPrinter() override;
  // Disks this user may not read, and the restart through pkexec (main_window_admin.cpp).
  bool AskAboutUnreadableDisks(const std::string& text, bool offerRestart) override;
  void RestartElevated(const std::vector<std::string>& command) override;
  QAction* RunAsAdministratorAction() const { return runAsAdministrator_; }
  // Tests print into this PDF file instead of asking for a printer.
  void PrintToPdfForTests(std::string path) { printerForTests_ = std::move(path); }

  // Save runs, the Settings dialog, viewing a file and the raw page.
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
  void UpdateClock();
  void KeepFocusOnThePage(int pressedButton);
  // A worker of the wizard's steps has ended: the page is refreshed and its tree takes the focus back.
  void WorkerEnded();
  void OnTreeClicked(TreeItemHandle item, int flags);
  void OnListActivated(bool fromEnter);
  void ShowListMenu(const QPoint& pos);
  void ShowTreeMenu(const QPoint& pos);

  // Declared first: the workers use everything below, and the window waits for them before anything goes.
  WorkerRunner runner_;
  WorkerId wizardWorker_ = kNoWorker;
  wizard::MainWizard wizard_{*this};
  WindowRenderer renderer_{wizard_};
  GuiPrompter prompter_{this, runner_};
  std::unique_ptr<QueuedAnalysisObserver> queuedObserver_;
  std::unique_ptr<QueuedSearchObserver> queuedSearchObserver_;
  WizardTreeWidget* tree_ = nullptr;
  QTreeWidget* mainList_ = nullptr;
  QLabel* clock_ = nullptr;
  bool closeApproved_ = false;
  QAction* runAsAdministrator_ = nullptr;  // shown only when the restart through pkexec is offered
  std::optional<std::string> printerForTests_;
  QPointer<HelpWindow> helpWindow_;
  // Declared last: they use the window and the wizard, so they go first.
  std::unique_ptr<SaveRunController> saveRuns_;
  GuiOpenWithPrompter openWith_{this};
  std::unique_ptr<RawPageBinding> rawPage_;
  BalloonBinding balloons_{*this, wizard_.balloonHelp(), renderer_};
};

}  // namespace sm::ui
