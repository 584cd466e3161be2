// main_wizard.cpp --- opening the window, the page switch, Next and Back, clicks, keys and commands.
#include "wizard/main_wizard.h"

#include <cstdio>

#include "disk/stop_flag.h"
#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/partition_table_walk.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "reports/activity_log.h"
#include "reports/directory_list.h"
#include "reports/recovery_state.h"
#include "reports/report_mail.h"
#include "wizard/control_ids.h"

#include <unistd.h>

#include <ctime>

namespace sm::wizard {
namespace {

constexpr const char* kRawFileTypes[] = {"Microsoft Word File(s) (.DOC)", "Microsoft Excel File(s) (.XLS)",
                                         "Microsoft PowerPoint File(s) (.PPT)", "Compressed File(s) (.Zip)"};
constexpr int kPartitionRowImage = 10;

// Support details shown by the Support commands.
constexpr const char* kSupportWebSite = "https://salvagemeister.example/support";
constexpr const char* kSupportEmail = "support@salvagemeister.example";
constexpr const char* kSupportTelephone = "+1 555 0100\n+44 20 7946 0100\n+49 30 901820";

MessageResult Inform(const std::string& text, const std::string& title) {
  return ShowMessage({text, title, MessageIcon::Information, MessageButtons::Ok, true});
}

MessageResult Fail(const std::string& text, const std::string& title = kAppTitle) {
  return ShowMessage({text, title, MessageIcon::Error, MessageButtons::Ok, true});
}

}  // namespace

MainWizard::MainWizard(WizardHost& host) : host_(host) {}
MainWizard::~MainWizard() = default;

std::atomic<bool>& MainWizard::stopFlag() { return stopRequested; }

std::string MainWizard::ClockText(int hour, int minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02i:%02i", hour > 12 ? hour - 12 : hour, minute);
  return text;
}

bool MainWizard::Open() {
  auto folder = InstallFolder();
  if (!folder) {
    Fail(kNotInstalledMessage, kFixedTitle);
    return false;
  }
  installFolder_ = *folder;
  reports::SetLogFilePath(reports::LogFilePathFor(installFolder_));
  reports::WriteStartupHeader(std::time(nullptr));
  window_.mainList.columns = {DetailsColumn()};
  window_.rawTypesList.columns = {{"File Types", 260, false, false}};
  for (const char* type : kRawFileTypes) window_.rawTypesList.rows.push_back({-1, {type}, false});
  window_.recoveredList.columns = {{std::string(51, ' ') + "Files Recovered", 440, false, true}};
  context_.step = -1;
  EnumerateDisks(installFolder_, *this);
  for (int command : kAnalysedPartitionCommands) window_.GreyCommand(command);
  tempFolder_ = TempFolder();
  window_.SetText(kTempFolderEdit, tempFolder_);
  balloonHelp_.Start(window_);
  ShowStepPicture(1);
  context_.exitQuestionOpen = false;
  return true;
}

WizardTreeView* MainWizard::VisibleTree() {
  for (WizardTreeView* tree : {folderTree_.get(), partitionTree_.get(), diskTree_.get()})
    if (tree && tree->shown) return tree;
  return diskTree_.get();
}

void MainWizard::ShowStepPicture(int n) {
  static const char* const kFiles[] = {"", "Step1.bmp", "Step2.bmp", "Step3.bmp", "Step4.bmp",
                                       "help4.bmp", "help5.bmp", "mount5.bmp", "mount6.bmp"};
  if (n >= 1 && n <= 8) {
    window_.bannerFile = kFiles[n];
  } else if (n == 9) {
    if (context_.mode == RecoveryMode::Quick) window_.bannerFile = "step6_1.bmp";
    if (context_.mode == RecoveryMode::Advanced) window_.bannerFile = "step7.bmp";
  }
}

void MainWizard::SetFileListColumns() {
  window_.mainList.Clear();
  window_.mainList.DeleteFirstColumns(6);
  window_.mainList.columns = {{"Name", 150}, {"Type", 100}, {"Size", 70, true}, {"Date", 100}, {"Time", 70},
                              {"ID", 70}};
}

void MainWizard::RawPageTail(bool showRadios) {
  for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Show(radio, showRadios);
  window_.Hide(kModesGroup);
  if (diskTree_) diskTree_->shown = showRadios;
  window_.Show(kSelectDiskGroup, showRadios);
  window_.Show(kBackButton, !showRadios);
  window_.Enable(kBackButton, !showRadios);
}

void MainWizard::ShowPage(int code) {
  const bool advanced = context_.mode == RecoveryMode::Advanced;
  switch (code) {
    case 0:
      window_.Hide(kModesGroup);
      ShowStepPicture(4);
      window_.mainList.Clear();
      window_.Hide(kSelectDiskGroup);
      if (diskTree_) diskTree_->enabled = false;
      window_.Disable(kNextButton);
      for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Hide(radio);
      window_.Show(kStatusText);
      if (advanced) {
        window_.Show(kStopSearchingButton);
        window_.Show(kProgress);
        window_.SetText(kStatusText, "Searching Partitions");
      }
      context_.diskNumber = DiskNumberOfLabel(context_.diskLabel);
      break;
    case 1:
      window_.Hide(kSearchMoreButton);
      window_.Hide(kModesGroup);
      ShowStepPicture(1);
      for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) {
        window_.Show(radio);
        window_.Check(radio, false);
        window_.Disable(radio);
      }
      window_.mainList.Clear();
      window_.SetText(kSecondStatusText, "");
      if (diskTree_) diskTree_->shown = true;
      window_.Show(kModesGroup);
      window_.Hide(kBackButton);
      window_.Show(kSelectDiskGroup);
      if (diskTree_) diskTree_->enabled = true;
      window_.Disable(kNextButton);
      window_.SetText(kStatusText, "");
      window_.Hide(kStopSearchingButton);
      window_.Hide(kProgress);
      if (partitionTree_) partitionTree_->shown = false;
      break;
    case 3:
      window_.Hide(kModesGroup);
      if (advanced) ShowStepPicture(6);
      if (diskTree_) diskTree_->shown = false;
      if (partitionTree_) {
        partitionTree_->enabled = true;
        partitionTree_->shown = true;
      }
      window_.SetText(kSecondStatusText, "");
      window_.SetText(kStatusText, "");
      window_.Hide(kStopSearchingButton);
      window_.Hide(kProgress);
      window_.Show(kBackButton);
      window_.Enable(kBackButton);
      window_.Disable(kNextButton);
      window_.mainList.Clear();
      window_.Show(kSearchMoreButton);
      break;
    case 4:
      ShowStepPicture(context_.mode == RecoveryMode::Quick ? 7 : 8);
      if (partitionTree_) partitionTree_->enabled = false;
      window_.Disable(kBackButton);
      window_.Disable(kNextButton);
      window_.Hide(kSearchMoreButton);
      window_.GreyCommand(kCmdLoadLog);
      break;
    case 5:
      window_.Hide(kStopSearchingButton);
      if (partitionTree_) partitionTree_->shown = false;
      if (folderTree_) {
        folderTree_->shown = true;
        folderTree_->enabled = false;
      }
      SetFileListColumns();
      window_.SetText(kStatusText, "");
      break;
    case 6:
      ShowStepPicture(9);
      window_.Hide(kProgress);
      window_.Control(kProgress).position = 0;
      window_.Enable(kBackButton);
      for (int command : kAnalysedPartitionCommands) window_.GreyCommand(command, false);
      window_.GreyCommand(kCmdLoadLog);
      window_.SetText(kStatusText, "");
      break;
    case 7:
      ShowStepPicture(context_.mode == RecoveryMode::Quick ? 4 : 6);
      window_.mainList.Clear();
      window_.mainList.DeleteFirstColumns(6);
      window_.SetText(kStatusText, "");
      window_.Show(kSearchMoreButton);
      window_.mainList.columns.insert(window_.mainList.columns.begin(), DetailsColumn());
      for (int command : kAnalysedPartitionCommands) window_.GreyCommand(command);
      window_.GreyCommand(kCmdLoadLog, false);
      break;
    case 8:
      window_.bannerFile = "Step4_1.bmp";
      for (int id : {kRawTypesGroup, kRawTypesList, kRawMethodGroup, kEntireDiskRadio, kSectorRangeRadio,
                     kStartSectorLabel, kStartSectorEdit, kEndSectorLabel, kEndSectorEdit, kReportGroup,
                     kFilesRecoveredList, kStartRecoveryButton})
        window_.Show(id);
      window_.Hide(kPlainFrame);
      window_.Disable(kNextButton);
      window_.Check(kEntireDiskRadio);
      window_.Show(kRawStatusText);
      window_.Hide(kMainList);
      for (auto& row : window_.rawTypesList.rows) row.checked = false;
      window_.recoveredList.Clear();
      RawPageTail(false);
      break;
    case 88:
      ShowStepPicture(1);
      for (int id : {kRawTypesGroup, kRawTypesList, kRawMethodGroup, kEntireDiskRadio, kSectorRangeRadio,
                     kStartSectorLabel, kStartSectorEdit, kEndSectorLabel, kEndSectorEdit, kReportGroup,
                     kFilesRecoveredList, kStartRecoveryButton})
        window_.Hide(id);
      window_.Show(kPlainFrame);
      window_.Disable(kNextButton);
      window_.Hide(kRawStatusText);
      window_.Show(kMainList);
      RawPageTail(true);
      break;
    case 9:
      if (partitionTree_) partitionTree_->enabled = false;
      window_.Disable(kSearchMoreButton);
      window_.Disable(kBackButton);
      window_.Disable(kNextButton);
      window_.Show(kSmallProgress);
      break;
    case 10:
      if (partitionTree_) partitionTree_->enabled = true;
      window_.Enable(kSearchMoreButton);
      window_.Enable(kBackButton);
      window_.Hide(kSmallProgress);
      break;
    case 18:
      window_.GreyCommand(kCmdSearchLost);
      workspace_.entries.ResetEntryTree();
      folderTree_ = std::make_unique<WizardTreeView>(context_.step, context_.diskNumber, &workspace_.folderTree);
      ShowPage(4);
      folderTree_->shown = true;
      folderTree_->enabled = false;
      window_.mainList.Clear();
      window_.Show(kProgress);
      window_.Control(kProgress).position = 0;
      break;
    default: break;
  }
}

void MainWizard::FillDetailsList(const DetailList& details) {
  window_.mainList.Clear();
  for (const auto& row : details.rows()) window_.mainList.rows.push_back({row.image, {row.text}, false});
}

void MainWizard::SetPartitionRows(const PartitionInfo& partition) {
  window_.mainList.Clear();
  window_.mainList.rows.push_back(
      {kPartitionRowImage, {"Partition Start     :   " + std::to_string(partition.startSector)}, false});
  window_.mainList.rows.push_back(
      {kPartitionRowImage, {"Partition Size      :   " + std::to_string(partition.sectorCount / 2048) + " MB"},
       false});
}

void MainWizard::OnTreeClick(WizardTreeView& tree, TreeItemHandle item, int hitFlags) {
  context_.treeHasFocus = true;
  std::string text = tree.Text(item);
  if (text.empty()) {
    tree.selected = tree.topItem();
    item = kNoTreeItem;
  }
  const bool onItem = hitFlags & (kHitNowhere | kHitOnIcon | kHitOnLabel | kHitRightOfLabel);
  if (context_.step == 0 && &tree == diskTree_.get()) {
    if (onItem && !text.empty() && text != "My Computer") {
      context_.diskLabel = text;
      tree.selected = item;
      const uint16_t number = DiskNumberOfLabel(text);
      DetailList details;
      ShowDiskDetails(number, details);
      FillDetailsList(details);
      for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Enable(radio);
      if (context_.step == 0) ShowStepPicture(2);
      context_.diskModel = ReadDiskModel(number);
    }
  } else if (context_.step == 1 && &tree == partitionTree_.get()) {
    if (!text.empty() && text.rfind("Disk", 0) != 0) {
      for (uint32_t i = 0; i < partitionList.partitionCount; ++i) {
        const PartitionInfo& partition = partitionList.records[i];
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
    if (hitFlags & (kHitOnIcon | kHitOnLabel | kHitRightOfLabel)) {
      window_.mainList.Clear();
      tree.selected = item == kNoTreeItem ? tree.topItem() : item;
      OpenFolderItem(tree.selected);
    }
  }
  if ((hitFlags & kHitOnStateIcon) && item != kNoTreeItem) {
    tree.lastStateClickItem = item;
    tree.selected = item;
    if (&tree == folderTree_.get()) ToggleCheck(tree, workspace_.entries, item);
  }
}

void MainWizard::OpenFolderItem(TreeItemHandle item) {
  if (!folderTree_) return;
  const uint32_t key = FolderKeyOfItem(workspace_.entries, item);
  const bool top = item == folderTree_->topItem();
  window_.SetText(kStatusText, top ? std::string() : "\\" + folderTree_->TreeItemPath(item));
  ext2::FillFileList(workspace_.entries, key, workspace_.fileList);
  ShowFileListRows();
}

void MainWizard::ShowFileListRows() {
  window_.mainList.Clear();
  for (const auto& row : workspace_.fileList.rows)
    window_.mainList.rows.push_back({row.image, {row.columns.begin(), row.columns.end()}, false});
}

void MainWizard::SelectMode(RecoveryMode mode, int radioId) {
  for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Check(radio, radio == radioId);
  window_.Enable(kNextButton);
  context_.mode = mode;
}

static RecoveryMode ModeOfRadio(int radioId) {
  switch (radioId) {
    case kQuickRadio: return RecoveryMode::Quick;
    case kAdvancedRadio: return RecoveryMode::Advanced;
    case kRawRadio: return RecoveryMode::Raw;
    default: return RecoveryMode::None;
  }
}

void MainWizard::OnModeRadioHover(int radioId) {
  if (!window_.IsEnabled(radioId) || !window_.IsShown(radioId)) return;
  if (auto balloon = balloonHelp_.ModeBalloonText(radioId)) host_.ShowModeBalloon(radioId, *balloon);
  SelectMode(ModeOfRadio(radioId), radioId);
}

void MainWizard::OnModeRadioKey(int radioId) {
  if (!window_.IsEnabled(radioId) || !window_.IsShown(radioId)) return;
  SelectMode(ModeOfRadio(radioId), radioId);
  ShowStepPicture(3);
}

void MainWizard::NextFromStep0() {
  for (const char* piece : {"\r\n", "\r\n", "Selected Disk : "}) host_.AppendLog(piece);
  host_.AppendLog(context_.diskLabel.size() > 4 ? context_.diskLabel.substr(4) : std::string());
  for (const std::string& piece : {std::string("\r\n"), std::string("Model Number : "), context_.diskModel,
                                   std::string("\r\n"), std::string("Selected Mode : ")})
    host_.AppendLog(piece);
  host_.AppendLog(ModeLogText(context_.mode));
  window_.Enable(kStartRecoveryButton, context_.mode == RecoveryMode::Raw);
  switch (context_.mode) {
    case RecoveryMode::Quick:
      ShowPage(0);
      partitionTree_ = std::make_unique<WizardTreeView>(0, context_.diskNumber);
      WalkPartitionTables(context_.diskNumber, this);
      host_.AppendLog("\r\n");
      host_.AppendLog("Total Partitions Found : ");
      host_.AppendLog(std::to_string(partitionList.partitionCount));
      ShowPage(3);
      context_.step = 1;
      break;
    case RecoveryMode::Advanced:
      ShowPage(0);
      partitionTree_ = std::make_unique<WizardTreeView>(0, context_.diskNumber);
      partitionTree_->enabled = false;
      partitionTree_->shown = false;
      StartWholeDiskSearch();
      break;
    case RecoveryMode::Raw:
      ShowPage(8);
      context_.step = 1;
      break;
    default: break;
  }
}

void MainWizard::StartAnalysis() {
  window_.Disable(kStartRecoveryButton);
  folderTree_ = std::make_unique<WizardTreeView>(1, context_.diskNumber, &workspace_.folderTree);
  folderTree_->shown = false;
  ShowPage(4);
  const size_t disk = context_.diskNumber;
  const uint32_t start = context_.partitionStart, sectors = context_.partitionSectors;
  ext2::AnalysisObserver& reports = host_.WorkerReports(*this);
  host_.StartWorker([this, disk, start, sectors, &reports] {
    ext2::RunQuickAnalysis(workspace_, disk, start, sectors, stopRequested, reports);
  });
}

void MainWizard::Next() {
  if (!window_.IsEnabled(kNextButton)) return;
  if (context_.step == 0) {
    NextFromStep0();
  } else if (context_.step == 1) {
    if (context_.mode == RecoveryMode::Quick || context_.mode == RecoveryMode::Advanced)
      StartAnalysis();
    else if (context_.mode == RecoveryMode::Raw)
      window_.Enable(kStartRecoveryButton);
  }
}

void MainWizard::Back() {
  if (!window_.IsEnabled(kBackButton) || !window_.IsShown(kBackButton)) return;
  window_.Disable(kStartRecoveryButton);
  if (context_.step == 1) {
    context_.step = 0;
    ShowPage(1);
    if (context_.mode == RecoveryMode::Raw) ShowPage(88);
  } else if (context_.step == 2) {
    workspace_.entries.ResetEntryTree();
    context_.step = 1;
    if (folderTree_) folderTree_->shown = false;
    if (partitionTree_) {
      partitionTree_->shown = true;
      partitionTree_->enabled = true;
    }
    ShowPage(7);
  }
}

KeyResult MainWizard::OnKey(WizardKey key) {
  KeyResult result;
  switch (key) {
    case WizardKey::Tab:
      if (context_.step == 2) {
        context_.treeHasFocus = !context_.treeHasFocus;
        result.focus = context_.treeHasFocus ? FocusTarget::FolderTree : FocusTarget::MainList;
        result.deliverToFocusedOnly = true;
      }
      break;
    case WizardKey::Enter:
      if (context_.step == 2 && context_.treeHasFocus && folderTree_ && folderTree_->selected != kNoTreeItem)
        OpenFolderItem(folderTree_->selected);
      result.deliverToFocusedOnly = true;
      break;
    case WizardKey::Escape: result.deliverToFocusedOnly = true; break;
    case WizardKey::F1: OnCommand(kCmdHelpContents); break;
    case WizardKey::F6:
      if (context_.step == 1) result.focus = FocusTarget::PartitionTree;
      break;
    case WizardKey::F7: result.focus = FocusTarget::MainList; break;
    default: break;
  }
  return result;
}

void MainWizard::OnListClick() { context_.treeHasFocus = false; }

void MainWizard::OpenListRow(int row, bool fromEnter) {
  if (context_.step != 2 || row < 0 || static_cast<size_t>(row) >= window_.mainList.rows.size()) return;
  context_.treeHasFocus = false;
  const auto& texts = window_.mainList.rows[static_cast<size_t>(row)].texts;
  if (texts.size() < 6) return;
  std::string type = texts[1].substr(0, 100);
  if (fromEnter)
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto endsWith = [&](const char* tail) {
    std::string t(tail);
    return type.size() >= t.size() && type.compare(type.size() - t.size(), t.size(), t) == 0;
  };
  const uint32_t number = static_cast<uint32_t>(std::strtoul(texts[5].c_str(), nullptr, 10));
  if (endsWith("Folder") || endsWith("FOLDER")) {
    if (!folderTree_) return;
    const TreeItemHandle item = number;
    const uint32_t key = FolderKeyOfItem(workspace_.entries, item);
    window_.SetText(kStatusText, item == folderTree_->topItem() ? "\\" : "\\" + folderTree_->TreeItemPath(item));
    ext2::FillFileList(workspace_.entries, key, workspace_.fileList);
    ShowFileListRows();
    auto& model = folderTree_->model();
    if (model.Contains(item)) {
      model.SetExpanded(item, true);
      for (TreeItemHandle a = model.Parent(item); model.Contains(a); a = model.Parent(a)) model.SetExpanded(a, true);
      folderTree_->selected = item;
    }
    folderTree_->hasFocus = true;
    context_.treeHasFocus = true;
    host_.FocusChanged();
  } else if (endsWith("File") || endsWith("FILE")) {
    ext2::EntryNode file;
    file.name.clear();
    int64_t position = workspace_.entries.FindByInode(ext2::EntryKind::File, number);
    if (position >= 0) file = workspace_.entries.FileList()[static_cast<size_t>(position)];
    host_.ViewFile(file);
  }
}

bool MainWizard::ListContextMenuAvailable(bool anyRowSelected) const { return context_.step == 2 && anyRowSelected; }

void MainWizard::StartLostSearch() {
  Inform("This may take long time depending on the size of the disk", kAppTitle);
  context_.step -= 1;
  ShowPage(18);
  context_.step += 1;
  ext2::AnalysisObserver& reports = host_.WorkerReports(*this);
  host_.StartWorker([this, &reports] { ext2::RunLostDataSearch(workspace_, stopRequested, reports); });
}

void MainWizard::ViewReport() {
  const std::string log = reports::LogFilePath();
  if (log.empty() || ::access(log.c_str(), F_OK) != 0) {
    Fail("Unable to find log file", kFixedTitle);
    return;
  }
  host_.OpenWithShell(log);
}

bool MainWizard::DirectoryListAvailable() {
  if (context_.step == 2 && folderTree_) return true;
  Fail("Go to step 2 and then use this option");
  return false;
}

void MainWizard::RecreatePartitionTree() {
  partitionTree_ = std::make_unique<WizardTreeView>(0, context_.diskNumber);
}

void MainWizard::RecreateFolderTree() {
  folderTree_ = std::make_unique<WizardTreeView>(1, context_.diskNumber, &workspace_.folderTree);
  folderTree_->shown = false;
}

void MainWizard::StopSearching() {
  MessageResult answer =
      ShowMessage({kStopQuestion, kFixedTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  if (answer == MessageResult::Yes) stopRequested = true;
}

void MainWizard::ConfirmExit() {
  if (context_.exitQuestionOpen) return;
  context_.exitQuestionOpen = true;
  MessageResult answer = ShowMessage({kExitQuestion, kFixedTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  if (answer != MessageResult::Yes) {
    context_.exitQuestionOpen = false;
    return;
  }
  workspace_.entries.ResetEntryTree();
  host_.CloseWindow();
}

void MainWizard::OnCommand(int id) {
  if (balloonHelp_.OnCommand(id, window_)) return;  // Show Balloon Help and the language items
  switch (id) {
    case kCmdSearchLost:
      if (!window_.IsCommandGreyed(kCmdSearchLost)) StartLostSearch();
      break;
    case kCmdSave:
      if (!window_.IsCommandGreyed(kCmdSave)) host_.StartSaveRun(false);
      break;
    case kCmdTreeSave:
      if (context_.step > 1) host_.StartSaveRun(false);
      break;
    case kCmdSaveSettings:
      if (!window_.IsCommandGreyed(kCmdSaveSettings)) host_.OpenSaveSettings();
      break;
    case kCmdSaveLog:
      if (!window_.IsCommandGreyed(kCmdSaveLog)) reports::SaveRecoveryState(stateAdapter_, partitionList, workspace_);
      break;
    case kCmdLoadLog:
      if (!window_.IsCommandGreyed(kCmdLoadLog))
        reports::LoadRecoveryState(stateAdapter_, partitionList, workspace_);
      break;
    case kCmdViewReport: ViewReport(); break;
    case kCmdEmailReport: reports::EmailReport(reports::LogFilePath()); break;
    case kCmdDirectoryListView:
      if (DirectoryListAvailable() &&
          reports::WriteDirectoryList(folderTree_->model(), reports::DirectoryListViewPath(), "\r\n"))
        host_.OpenWithShell(reports::DirectoryListViewPath());
      break;
    case kCmdDirectoryListPrint:
      if (DirectoryListAvailable())
        reports::PrintDirectoryList(folderTree_->model(), [this] { return host_.AskPrinter(); });
      break;
    case kCmdDirectoryListEmail:
      reports::EmailDirectoryList(context_.step, folderTree_ ? &folderTree_->model() : nullptr);
      break;
    case kCmdExit:
    case kExitButton: ConfirmExit(); break;
    case kCmdUpdate: Inform("Currently This Feature Is Not Available", "Verodederi"); break;
    case kCmdSupportOnline: host_.OpenWithShell(kSupportWebSite); break;
    case kCmdSupportEmail: Inform(std::string("Send email to ") + kSupportEmail, kAppTitle); break;
    case kCmdSupportTelephone: Inform(kSupportTelephone, "Telephonic Support"); break;
    case kCmdHelpContents:
    case kHelpButton: host_.OpenWithShell(JoinPath(installFolder_, "SalvagemeisterHelp.chm")); break;
    case kCmdAbout:
    case kCmdAboutSystemMenu: host_.ShowAbout(); break;
    case kLoadLogButton: reports::LoadLogToolButton(stateAdapter_, partitionList, workspace_); break;
    case kSaveLogButton: reports::SaveLogToolButton(stateAdapter_, partitionList, workspace_); break;
    case kSaveDataButton:
      if (context_.step >= 2)
        host_.StartSaveRun(false);
      else
        Fail("Go to step 2 and then use this option");
      break;
    case kStopSearchingButton: StopSearching(); break;
    case kSearchMoreButton:
      if (window_.IsShown(kSearchMoreButton) && window_.IsEnabled(kSearchMoreButton)) StartSearchMore();
      break;
    default: break;
  }
}

void MainWizard::StartWholeDiskSearch() {
  PartitionSearchObserver& reports = host_.SearchReports(searchObserver_);
  const size_t disk = context_.diskNumber;
  host_.StartWorker([disk, &reports] { SearchWholeDisk(disk, reports); });
}

void MainWizard::StartSearchMore() {
  PartitionSearchObserver& reports = host_.SearchReports(searchObserver_);
  const size_t disk = context_.diskNumber;
  host_.StartWorker([disk, &reports] { SearchMorePartitions(disk, reports); });
}

TreeItemHandle WizardSearchObserver::AddPartitionNode(const std::string& label) {
  return wizard_.AddPartitionNode(label);
}

void WizardSearchObserver::DeletePartitionNode(TreeItemHandle node) {
  // The search deletes the node of every partition recorded, so the tree is left with its top item alone.
  auto& tree = wizard_.partitionTree_;
  if (!tree || !tree->model().Contains(node) || node == tree->topItem()) return;
  auto replacement = std::make_unique<WizardTreeView>(0, wizard_.context_.diskNumber);
  replacement->shown = tree->shown;
  replacement->enabled = tree->enabled;
  tree = std::move(replacement);
}

void WizardSearchObserver::SetText(int control, const std::string& text) { wizard_.window_.SetText(control, text); }
void WizardSearchObserver::SetProgress(int control, int percent) {
  wizard_.window_.Control(control).position = percent;
}
void WizardSearchObserver::ShowPage(int page) { wizard_.ShowPage(page); }
void WizardSearchObserver::SetStep(int step) { wizard_.context_.step = step; }

// ext2::AnalysisObserver: the analysis and the lost search report here (on the GUI thread).
void MainWizard::ShowProgressDisplay() {
  window_.Show(kProgress);
  window_.Control(kProgress).position = 0;
}
void MainWizard::SetStatus(const std::string& text) { window_.SetText(kStatusText, text); }
void MainWizard::SetProgress(int percent) { window_.Control(kProgress).position = percent; }
void MainWizard::ChangeStep(int delta) { context_.step += delta; }
void MainWizard::EnableFolderTree() {
  if (folderTree_) folderTree_->enabled = true;
}
void MainWizard::FileListFilled() { ShowFileListRows(); }
void MainWizard::AppendLog(const std::string& text) { host_.AppendLog(text); }

TreeItemHandle MainWizard::AddPartitionNode(const std::string& label) {
  if (!partitionTree_) return kNoTreeItem;
  TreeItemHandle item = partitionTree_->InsertChild(label, partitionTree_->topItem());
  partitionTree_->model().SetExpanded(partitionTree_->topItem(), true);
  return item;
}

void MainWizard::CreateDiskTree() {
  diskTree_ = std::make_unique<WizardTreeView>(-1, 0);
  diskTree_->enabled = true;
}

TreeItemHandle MainWizard::AddDiskNode(const std::string& label) {
  if (!diskTree_) CreateDiskTree();
  return diskTree_->InsertChild(label, diskTree_->topItem());
}

void MainWizard::ExpandDiskTreeRoot() {
  if (diskTree_) diskTree_->model().SetExpanded(diskTree_->topItem(), true);
}

}  // namespace sm::wizard
