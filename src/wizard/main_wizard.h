// main_wizard.h --- the recovery wizard's logic: steps, pages, Next and Back, trees, list, keys and commands.
//
// Plain C++ over a model of the main window (window_model.h). The Qt window renders the model and forwards the
// user's actions here; tests drive the same calls without a display. Everything here runs on the GUI thread: the
// workers' reports reach the wizard through the observer calls, which the GUI delivers on its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "disk/disk_details.h"
#include "disk/disk_enumeration.h"
#include "ext2/analysis_observer.h"
#include "ext2/ext2_workspace.h"
#include "partition/disk_context.h"
#include "partition/partition_list.h"
#include "wizard/balloon_help.h"
#include "wizard/damage_marks.h"
#include "wizard/disk_access.h"
#include "wizard/page.h"
#include "wizard/recovery_context.h"
#include "wizard/time_left.h"
#include "wizard/window_model.h"
#include "wizard/wizard_host.h"
#include "wizard/wizard_state_adapter.h"
#include "wizard/wizard_tree.h"

namespace sm::wizard {

class MainWizard;

// What the partition searches show, applied to the wizard's window and partition tree.
class WizardSearchObserver : public PartitionSearchObserver {
 public:
  explicit WizardSearchObserver(MainWizard& wizard) : wizard_(wizard) {}
  TreeItemHandle AddPartitionNode(const std::string& label) override;
  void DeletePartitionNode(TreeItemHandle node) override;
  void OnPartitionsFound(uint32_t count) override;
  void OnListFull() override;
  void OnSearchPosition(uint64_t sector, uint64_t total) override;
  void OnProgress(int percent) override;
  void OnSearchEnded(const SearchOutcome& outcome) override;

 private:
  MainWizard& wizard_;
};

inline constexpr const char* kExitQuestion = "Do you want to exit from Salvagemeister?";
inline constexpr const char* kStopQuestion = "Do you want to stop this process";
inline constexpr const char* kNotInstalledMessage = "Salvagemeister is not installed properly";

// Keys the wizard looks at before the window's own keyboard handling.
enum class WizardKey { Tab, Enter, Escape, F1, F6, F7, Other };

// Where the keyboard focus goes after a key.
enum class FocusTarget { Unchanged, FolderTree, PartitionTree, MainList };

struct KeyResult {
  bool deliverToFocusedOnly = false;  // no dialog navigation and no default button
  FocusTarget focus = FocusTarget::Unchanged;
};

class MainWizard : public ext2::AnalysisObserver, public PartitionTreeSink, public DiskTreeSink {
 public:
  explicit MainWizard(WizardHost& host);
  ~MainWizard() override;

  // Opening the main window: install folder, log header, lists, disk enumeration, greyed commands, banner.
  // False when the program must end (the install folder is not registered).
  bool Open();

  WindowModel& window() { return window_; }
  WizardHost& host() { return host_; }
  RecoveryContext& context() { return context_; }
  BalloonHelp& balloonHelp() { return balloonHelp_; }
  ext2::Ext2Workspace& workspace() { return workspace_; }
  WizardTreeView* diskTree() { return diskTree_.get(); }
  WizardTreeView* partitionTree() { return partitionTree_.get(); }
  WizardTreeView* folderTree() { return folderTree_.get(); }
  // The tree the user sees on the current step (the disk tree before any other exists).
  WizardTreeView* VisibleTree();
  const std::string& installFolder() const { return installFolder_; }
  // The stop request of the disk being worked on.
  std::atomic<bool>& stopFlag();
  // The context of the chosen disk, opened when the disk changes.
  DiskContext& Disk();
  // How disks are opened (route and injected faults); set once at start-up.
  void SetDiskOpening(DiskOpening opening) { diskOpening_ = std::move(opening); }
  // Who runs the program and how disks answer an open, for the rights checks; set before Open (tests).
  void SetAdminEnvironment(AdminEnvironment environment) { adminEnvironment_ = std::move(environment); }
  void SetOpenErrorProbe(OpenErrorProbe probe) { openErrorProbe_ = std::move(probe); }

  // Disks this user may not read (found while the window opens), and whether the restart through pkexec is
  // offered (the menu item is shown only then).
  const std::vector<UnreadableDisk>& unreadableDisks() const { return unreadableDisks_; }
  bool AdministratorRestartOffered() const;
  // Says once, after the window has appeared, which disks cannot be read; the message offers the restart.
  void TellUnreadableDisks();
  // The "Run as Administrator" command: restarts the program through pkexec, or says why it cannot.
  void RunAsAdministrator();
  // pkexec did not run the program (its exit status, -1 when it could not be started).
  void OnAdministratorRestartFailed(int status);
  // The damage the latest analysis met, by entry.
  const DamageMarks& damageMarks() const { return damageMarks_; }

  // The clock pane's text for a time of day: "%02i:%02i", hours 13 to 23 shown as 1 to 11.
  static std::string ClockText(int hour, int minute);

  // Mouse and keyboard.
  void OnTreeClick(WizardTreeView& tree, TreeItemHandle item, int hitFlags);
  // The mouse moved over an enabled mode radio: its balloon, and its mode while the user has not chosen one.
  void OnModeRadioHover(int radioId);
  // A mode radio clicked or activated from the keyboard: the mode is chosen and hovering no longer changes it.
  void OnModeRadioKey(int radioId);
  void OnModeRadioClick(int radioId) { OnModeRadioKey(radioId); }
  // The help pages: the help file through the desktop, else the program's own help window.
  void OpenHelp();
  void Next();
  void Back();
  KeyResult OnKey(WizardKey key);
  void OnListClick();
  // Double click (or Enter, which upper-cases the type text first) on row `row` of the main list.
  void OpenListRow(int row, bool fromEnter);
  // A right click on the list: true when the "Save" menu is to be shown (step 2 with a row selected).
  bool ListContextMenuAvailable(bool anyRowSelected) const;
  // A right click in the folder tree: true when its "Save" menu is to be shown.
  bool TreeContextMenuAvailable() const { return context_.step == 2; }

  // Menu commands and tool-strip buttons (ids of control_ids.h).
  void OnCommand(int id);
  void ConfirmExit();
  // The window has closed and no worker runs any more: what the analysis holds is let go.
  void WindowClosed();
  void StopSearching();

  // The page switch; may be asked for by workers (through the GUI thread).
  void ShowPage(Page page);
  void ShowStepPicture(int n);
  void OpenFolderItem(TreeItemHandle item);
  // A new partition tree ("Disk " + the disk number) or a new, hidden folder tree, replacing the old one.
  void RecreatePartitionTree();
  void RecreateFolderTree();

  // ext2::AnalysisObserver
  void ShowProgressDisplay() override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void ChangeStep(int delta);
  void OnOpenFailed(const ext2::OpenOutcome& outcome) override;
  void OnWalkEnded() override;
  void OnLostSearchLinked() override;
  void OnFolderTreeShown() override;
  void OnAnalysisFinished() override;
  void OnJournalFilesFound(const ext2::JournalFiles& files) override;
  void OnLostSearchStep(ext2::LostSearchStep step, int percent) override;
  void EnableFolderTree() override;
  void FileListFilled() override;
  void AppendLog(const std::string& text) override;

  // PartitionTreeSink
  TreeItemHandle AddPartitionNode(const std::string& label) override;
  // DiskTreeSink
  bool DiskTreeExists() override { return diskTree_ != nullptr; }
  void CreateDiskTree() override;
  TreeItemHandle AddDiskNode(const std::string& label) override;
  void ExpandDiskTreeRoot() override;
  void SetStep(int step) override { context_.step = step; }
  void OnEnumerationProblem(EnumerationProblem problem) override;
  void EndProgram(int exitCode) override { host_.EndProgram(exitCode); }

 private:
  friend class WizardSearchObserver;
  void StartWholeDiskSearch();
  void StartSearchMore();
  void FillDetailsList(const DetailList& details);
  void SetPartitionRows(const PartitionInfo& partition);
  void SetFileListColumns();
  void ShowFileListRows();
  // Marks: damaged folders in the folder tree, clipped partitions in the partition tree, unreadable disks in the
  // disk tree (main_wizard_marks.cpp).
  void MarkDamagedFolders();
  void MarkClippedPartitions();
  void TellDamage();
  void FindUnreadableDisksAndMark();
  const UnreadableDisk* UnreadableDiskOf(TreeItemHandle item) const;
  void ShowUnreadableDisk(const UnreadableDisk& disk);
  void SelectMode(RecoveryMode mode, int radioId);
  // The analysis could not open the volume: the partition step comes back, ready for another choice.
  void ReturnToPartitionStep();
  void NextFromStep0();
  void StartAnalysis();
  void StartLostSearch();
  void RawPageTail(bool showRadios);
  void ViewReport();
  // The directory list commands; false (after the message) when not on step 2 with a folder tree.
  bool DirectoryListAvailable();
  // Sets a progress bar's position and its text: the percentage and, once it can be told, the time left.
  void ShowProgressValue(int control, int percent);

  enum class RunningSearch { None, More, Whole };

  WizardHost& host_;
  DiskOpening diskOpening_;
  std::unique_ptr<DiskContext> disk_;
  RunningSearch runningSearch_ = RunningSearch::None;
  WindowModel window_;
  RecoveryContext context_;
  ext2::Ext2Workspace workspace_;
  std::unique_ptr<WizardTreeView> diskTree_;
  std::unique_ptr<WizardTreeView> partitionTree_;
  std::unique_ptr<WizardTreeView> folderTree_;
  WizardSearchObserver searchObserver_{*this};
  WizardStateAdapter stateAdapter_{*this};
  std::string installFolder_;
  std::string tempFolder_;
  BalloonHelp balloonHelp_;
  DamageMarks damageMarks_;
  bool damageTold_ = true;  // set false when an analysis starts
  std::optional<AdminEnvironment> adminEnvironment_;
  OpenErrorProbe openErrorProbe_ = OpenErrorOf;
  std::vector<UnreadableDisk> unreadableDisks_;
  bool unreadableDisksTold_ = false;
  TimeLeftEstimate timeLeft_;
};

}  // namespace sm::wizard
