// main_wizard_trees.cpp --- the three trees: clicks in them, their nodes, and the workers' reports that fill them.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "ext2/journal_lost_search.h"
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
#include "wizard/wizard_messages.h"
namespace sm::wizard {

// A click on an item with no text is treated as a click on the top item, with no item kept. The
// step and the clicked tree together choose the branch. A click on a tree that does not belong to
// the current step gets only the state-icon handling at the end.
void MainWizard::OnTreeClick(WizardTreeView& tree, TreeItemHandle item, int hitFlags) {
  context_.treeHasFocus = true;
  std::string text = tree.Text(item);
  if (text.empty()) {
    tree.selected = tree.topItem();
    item = kNoTreeItem;
  }
  // Also counts kHitNowhere, so on step 0 a click on a row's empty space still chooses the disk.
  const bool onItem = hitFlags & (kHitNowhere | kHitOnIcon | kHitOnLabel | kHitRightOfLabel);
  if (context_.step == 0 && &tree == diskTree_.get()) {
    if (onItem && !text.empty() && text != "My Computer") {
      context_.diskLabel = text;
      tree.selected = item;
      // An unreadable disk shows its note with the radios and Next disabled, and nothing else on
      // the row is read.
      if (const UnreadableDisk* unreadable = UnreadableDiskOf(item)) {
        ShowUnreadableDisk(*unreadable);
        return;
      }
      const uint16_t number = DiskNumberOfLabel(text);
      DetailList details;
      ShowDiskDetails(number, details);
      FillDetailsList(details);
      for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Enable(radio);
      if (context_.step == 0) ShowStepPicture(2);
      context_.diskModel = ReadDiskModel(number);
    }
  } else if (context_.step == 1 && &tree == partitionTree_.get()) {
    // The top item, labelled "Disk …", is skipped. Other nodes count only when a recorded
    // partition owns that tree node, so Next becomes enabled just for real partitions.
    if (!text.empty() && text.rfind("Disk", 0) != 0) {
      const PartitionList& partitions = Disk().partitions();
      for (uint32_t i = 0; i < partitions.partitionCount; ++i) {
        const PartitionInfo& partition = partitions.records[i];
        if (partition.treeNode != item) continue;
        tree.selected = item;
        context_.partitionSectors = partition.sectorCount;
        context_.partitionStart = partition.startSector;
        SetPartitionRows(partition);
        window_.Enable(kNextButton);
        break;
      }
    }
  } else if (context_.step == 2 && &tree == folderTree_.get()) {
    // kHitNowhere is left out here, so a click on blank space in the folder tree does not reload
    // the list.
    if (hitFlags & (kHitOnIcon | kHitOnLabel | kHitRightOfLabel)) {
      window_.mainList.Clear();
      tree.selected = item == kNoTreeItem ? tree.topItem() : item;
      OpenFolderItem(tree.selected);
    }
  }
  // Selection moves on any tree, but only the folder tree toggles the item's check mark in the
  // entries.
  if ((hitFlags & kHitOnStateIcon) && item != kNoTreeItem) {
    tree.lastStateClickItem = item;
    tree.selected = item;
    if (&tree == folderTree_.get()) {
      ToggleCheck(tree, workspace_.entries, item);
      // The folder now selected is the one the list shows, so the list never speaks of another folder.
      if (context_.step == 2) OpenFolderItem(item);
    }
  }
}

void MainWizard::OpenFolderItem(TreeItemHandle item) {
  if (!folderTree_) return;
  // The status shows an empty text for the top item and "/" plus the item's path otherwise. The
  // list is refilled from the workspace for the folder key of the item.
  const uint32_t key = FolderKeyOfItem(workspace_.entries, item);
  const bool top = item == folderTree_->topItem();
  window_.SetText(kStatusText, top ? std::string() : "/" + folderTree_->TreeItemPath(item));
  ext2::FillWorkspaceFileList(workspace_, key);
  ShowFileListRows();
}

// The new tree holds only its top item, so the treeNode handles stored in partitions from the old
// tree no longer pass Contains.
void MainWizard::RecreatePartitionTree() { partitionTree_ = std::make_unique<WizardTreeView>(0, context_.diskNumber); }

void MainWizard::RecreateFolderTree() {
  folderTree_ = std::make_unique<WizardTreeView>(1, context_.diskNumber, &workspace_.folderTree);
  folderTree_->shown = false;
  // A loaded state holds no damage notes: what an earlier analysis met does not belong to it.
  workspace_.damage = {};
  damageMarks_ = {};
}

TreeItemHandle WizardSearchObserver::AddPartitionNode(const std::string& label) {
  return wizard_.AddPartitionNode(label);
}

void WizardSearchObserver::DeletePartitionNode(TreeItemHandle node) {
  // The search deletes the node of every partition recorded, so the tree is left with its top item alone.
  auto& tree = wizard_.partitionTree_;
  // Ignores handles the current tree does not hold and the top item itself. Any other node swaps
  // in an empty tree that keeps the old tree's shown and enabled flags. The first delete therefore
  // empties the tree, and the later deletes find nothing and return.
  if (!tree || !tree->model().Contains(node) || node == tree->topItem()) return;
  auto replacement = std::make_unique<WizardTreeView>(0, wizard_.context_.diskNumber);
  replacement->shown = tree->shown;
  replacement->enabled = tree->enabled;
  tree = std::move(replacement);
}

void WizardSearchObserver::OnPartitionsFound(uint32_t count) {
  wizard_.window_.SetText(kSecondStatusText, PartitionsFoundText(count));
}
void WizardSearchObserver::OnListFull() { wizard_.window_.SetText(kSecondStatusText, PartitionListFullText()); }
void WizardSearchObserver::OnSearchPosition(uint64_t sector, uint64_t total) {
  wizard_.window_.SetText(kStatusText, SearchPositionText(sector, total));
}
void WizardSearchObserver::OnProgress(int percent) {
  const bool whole = wizard_.runningSearch_ == MainWizard::RunningSearch::Whole;
  // The whole-disk search drives the main bar; Search More drives the small one.
  wizard_.ShowProgressValue(whole ? kProgress : kSmallProgress, percent);
}
void WizardSearchObserver::OnSearchEnded(const SearchOutcome& outcome) {
  const MainWizard::RunningSearch search = wizard_.runningSearch_;
  // Reset before any page change or message, so the state is cleared even when a box blocks.
  // Search More with 0 found gives a message and then the searched page. A whole-disk search with
  // 0 found goes back to the disk page; with any partition found it shows the list and sets step
  // 1.
  wizard_.runningSearch_ = MainWizard::RunningSearch::None;
  if (search == MainWizard::RunningSearch::More) {
    if (outcome.found == 0) Fail(kNoPartitionBySearchMore);
    wizard_.ShowPage(Page::SearchedMore);
  } else if (search == MainWizard::RunningSearch::Whole) {
    if (outcome.found == 0) {
      Inform(kNoPartitionOnDisk, kAppTitle);
      wizard_.ShowPage(Page::DiskAndMode);
    } else {
      wizard_.ShowPage(Page::PartitionList);
      wizard_.context_.step = 1;
    }
  }
}

// ext2::AnalysisObserver: the analysis and the lost search report here (on the GUI thread).
void MainWizard::ShowProgressDisplay() {
  window_.Show(kProgress);
  window_.Control(kProgress).position = 0;
  window_.Control(kProgress).text.clear();
  // Resets the estimate so the time left of a new run is not based on an earlier one.
  timeLeft_.Reset();
}
void MainWizard::SetStatus(const std::string& text) { window_.SetText(kStatusText, text); }
void MainWizard::SetProgress(int percent) { ShowProgressValue(kProgress, percent); }
void MainWizard::ShowProgressValue(int control, int percent) {
  ControlState& bar = window_.Control(control);
  bar.position = percent;
  // The estimate takes a fraction, so 25 percent is passed as 0.25.
  bar.text = ProgressWithTimeLeft(percent, timeLeft_.Update(percent / 100.0, TimeLeftEstimate::Clock::now()));
}
void MainWizard::ChangeStep(int delta) { context_.step += delta; }
void MainWizard::OnOpenFailed(const ext2::OpenOutcome& outcome) {
  ShowMessage({OpenFailureText(outcome), kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
  ReturnToPartitionStep();
}

void MainWizard::ReturnToPartitionStep() {
  // Nothing was analysed: the partition list comes back as it was, with the partition still chosen, so the user
  // can pick another one, search for more or go back.
  context_.step = 1;
  // Drops the folder tree built for the failed open, so the folder step does not show a stale
  // tree.
  folderTree_.reset();
  window_.SetText(kStatusText, "");
  window_.Hide(kProgress);
  window_.Control(kProgress).position = 0;
  window_.Hide(kStopSearchingButton);
  if (partitionTree_) {
    partitionTree_->shown = true;
    partitionTree_->enabled = true;
  }
  // Quick mode uses picture 4; any other mode uses 6.
  ShowStepPicture(context_.mode == RecoveryMode::Quick ? 4 : 6);
  window_.Show(kBackButton);
  window_.Enable(kBackButton);
  // Next is enabled only while the partition tree still has a selected item.
  window_.Enable(kNextButton, partitionTree_ && partitionTree_->selected != kNoTreeItem);
  window_.Show(kSearchMoreButton);
  window_.Enable(kSearchMoreButton);
  window_.GreyCommand(kCmdLoadLog, false);
}
void MainWizard::OnWalkEnded() {
  // The walk has noted all its damage by now; the tree and the list that come next are marked from it.
  damageMarks_ = MarksOfDamage(workspace_.damage);
  ShowPage(Page::FolderTreeLocked);
}
void MainWizard::OnLostSearchLinked() {
  // Lowers the step by one; OnFolderTreeShown raises it by one again.
  ChangeStep(-1);
  ShowPage(Page::FolderTreeLocked);
}
void MainWizard::OnFolderTreeShown() {
  ShowPage(Page::FolderTree);
  ChangeStep(+1);
  MarkDamagedFolders();
}
void MainWizard::OnAnalysisFinished() {
  Inform(kAnalysisClosingMessage, kAppTitle);
  // TellDamage speaks at most once per analysis and says nothing when no damage was marked.
  TellDamage();
}
void MainWizard::OnJournalFilesFound(const ext2::JournalFiles& files) {
  const std::string text = JournalFilesText(files);
  SetStatus(text);
  AppendLog("\r\n");
  AppendLog(text);
}
void MainWizard::OnLostSearchStep(ext2::LostSearchStep step, int percent) {
  SetStatus(LostSearchStepText(step));
  SetProgress(percent);
}
void MainWizard::EnableFolderTree() {
  if (folderTree_) folderTree_->enabled = true;
}
void MainWizard::FileListFilled() { ShowFileListRows(); }
void MainWizard::AppendLog(const std::string& text) { host_.AppendLog(text); }

TreeItemHandle MainWizard::AddPartitionNode(const std::string& label) {
  // Returns kNoTreeItem when there is no partition tree. The top item is expanded again after each
  // insert, so new partitions are visible at once.
  if (!partitionTree_) return kNoTreeItem;
  TreeItemHandle item = partitionTree_->InsertChild(label, partitionTree_->topItem());
  partitionTree_->model().SetExpanded(partitionTree_->topItem(), true);
  return item;
}

void MainWizard::CreateDiskTree() {
  // Replaces any existing disk tree, dropping its nodes and marks; FindUnreadableDisksAndMark
  // relies on this to rebuild the tree.
  diskTree_ = std::make_unique<WizardTreeView>(-1, 0);
  diskTree_->enabled = true;
}

TreeItemHandle MainWizard::AddDiskNode(const std::string& label) {
  // Creates the tree on first use, so nodes can be added without a separate CreateDiskTree call.
  if (!diskTree_) CreateDiskTree();
  return diskTree_->InsertChild(label, diskTree_->topItem());
}

void MainWizard::ExpandDiskTreeRoot() {
  if (diskTree_) diskTree_->model().SetExpanded(diskTree_->topItem(), true);
}

void MainWizard::OnEnumerationProblem(EnumerationProblem problem) { ShowMessage(EnumerationProblemMessage(problem)); }

}  // namespace sm::wizard
