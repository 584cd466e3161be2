// main_wizard.cpp --- opening the window, the page switch, Next and Back, clicks and keys.
#include "wizard/main_wizard.h"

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
#include "raw/carve_signatures.h"
#include "reports/activity_log.h"
#include "reports/directory_list.h"
#include "reports/recovery_state.h"
#include "wizard/control_ids.h"
#include "wizard/engine_texts.h"
#include "wizard/partition_texts.h"
#include "wizard/report_mail.h"
#include "wizard/wizard_messages.h"
namespace sm::wizard {
namespace {

constexpr int kPartitionRowImage = 10;
// The file list's columns: the six of the entries, then the State column that marks damaged entries.
constexpr int kFileListColumnCount = 7;

}  // namespace

MainWizard::MainWizard(WizardHost& host) : host_(host) {
  diskOpening_.route = RouteOfPlatform();
  diskOpening_.faults = FaultsFromEnvironment();
}
MainWizard::~MainWizard() = default;

DiskContext& MainWizard::Disk() {
  if (!disk_ || disk_->diskNumber() != context_.diskNumber) {
    if (diskOpening_.installFolder.empty()) diskOpening_.installFolder = installFolder_;
    disk_ = OpenDiskContext(context_.diskNumber, diskOpening_);
    disk_->policy().SetPrompt(host_.BadSectorQuestion());
    if (disk_->routeProblem() == RouteProblem::LibraryMissing) Fail(kDisk32Missing);
    if (disk_->routeProblem() == RouteProblem::ExportMissing) Fail(kDisk32ExportMissing);
  }
  return *disk_;
}

std::atomic<bool>& MainWizard::stopFlag() { return Disk().stop().flag(); }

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
  // One row per type the carver writes, in the order of its type codes (the page's check states follow it).
  for (size_t t = 0; t < raw::kRawFileTypeCount; ++t)
    window_.rawTypesList.rows.push_back(
        {-1, {std::string(raw::FileTypeInfo(static_cast<raw::RawFileType>(t)).rowText)}, false});
  window_.recoveredList.columns = {{std::string(51, ' ') + "Files Recovered", 440, false, true}};
  context_.step = -1;
  EnumerateDisks(installFolder_, *this);
  FindUnreadableDisksAndMark();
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
  static const char* const kFiles[] = {"",          "Step1.bmp", "Step2.bmp",  "Step3.bmp", "Step4.bmp",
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
  window_.mainList.DeleteFirstColumns(kFileListColumnCount);
  window_.mainList.columns = {{"Name", 150}, {"Type", 100}, {"Size", 70, true}, {"Date", 100},
                              {"Time", 70},  {"ID", 70},    {"State", 70}};
}

void MainWizard::RawPageTail(bool showRadios) {
  for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Show(radio, showRadios);
  window_.Hide(kModesGroup);
  if (diskTree_) diskTree_->shown = showRadios;
  window_.Show(kSelectDiskGroup, showRadios);
  window_.Show(kBackButton, !showRadios);
  window_.Enable(kBackButton, !showRadios);
}

void MainWizard::ShowPage(Page page) {
  const bool advanced = context_.mode == RecoveryMode::Advanced;
  switch (page) {
    case Page::DiskSearch:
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
    case Page::DiskAndMode:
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
      if (diskTree_) {
        diskTree_->shown = true;
        // The radios start disabled again, so no disk may look chosen until one is clicked.
        diskTree_->selected = kNoTreeItem;
      }
      context_.modeChosen = false;
      // No radio is checked, so no mode is in force: commands that answer by mode must not speak of the old one.
      context_.mode = RecoveryMode::None;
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
    case Page::PartitionList:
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
      MarkClippedPartitions();
      break;
    case Page::Analysing:
      ShowStepPicture(context_.mode == RecoveryMode::Quick ? 7 : 8);
      if (partitionTree_) partitionTree_->enabled = false;
      window_.Disable(kBackButton);
      window_.Disable(kNextButton);
      window_.Hide(kSearchMoreButton);
      window_.GreyCommand(kCmdLoadLog);
      break;
    case Page::FolderTreeLocked:
      window_.Hide(kStopSearchingButton);
      if (partitionTree_) partitionTree_->shown = false;
      if (folderTree_) {
        folderTree_->shown = true;
        folderTree_->enabled = false;
      }
      SetFileListColumns();
      window_.SetText(kStatusText, "");
      break;
    case Page::FolderTree:
      ShowStepPicture(9);
      window_.Hide(kProgress);
      window_.Control(kProgress).position = 0;
      window_.Control(kProgress).text.clear();
      window_.Enable(kBackButton);
      for (int command : kAnalysedPartitionCommands) window_.GreyCommand(command, false);
      window_.GreyCommand(kCmdLoadLog);
      window_.SetText(kStatusText, "");
      break;
    case Page::BackToPartitions:
      ShowStepPicture(context_.mode == RecoveryMode::Quick ? 4 : 6);
      window_.mainList.Clear();
      window_.mainList.DeleteFirstColumns(kFileListColumnCount);
      window_.SetText(kStatusText, "");
      window_.Show(kSearchMoreButton);
      window_.mainList.columns.insert(window_.mainList.columns.begin(), DetailsColumn());
      for (int command : kAnalysedPartitionCommands) window_.GreyCommand(command);
      window_.GreyCommand(kCmdLoadLog, false);
      break;
    case Page::RawRecovery:
      window_.bannerFile = "Step4_1.bmp";
      for (int id :
           {kRawTypesGroup, kRawTypesList, kRawMethodGroup, kEntireDiskRadio, kSectorRangeRadio, kStartSectorLabel,
            kStartSectorEdit, kEndSectorLabel, kEndSectorEdit, kReportGroup, kFilesRecoveredList, kStartRecoveryButton})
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
    case Page::LeavingRaw:
      ShowStepPicture(1);
      for (int id :
           {kRawTypesGroup, kRawTypesList, kRawMethodGroup, kEntireDiskRadio, kSectorRangeRadio, kStartSectorLabel,
            kStartSectorEdit, kEndSectorLabel, kEndSectorEdit, kReportGroup, kFilesRecoveredList, kStartRecoveryButton})
        window_.Hide(id);
      window_.Show(kPlainFrame);
      window_.Disable(kNextButton);
      window_.Hide(kRawStatusText);
      window_.Show(kMainList);
      RawPageTail(true);
      // The first step looks as it did before the raw page: the modes in their titled frame.
      window_.Hide(kPlainFrame);
      window_.Show(kModesGroup);
      break;
    case Page::SearchingMore:
      if (partitionTree_) partitionTree_->enabled = false;
      window_.Disable(kSearchMoreButton);
      window_.Disable(kBackButton);
      window_.Disable(kNextButton);
      window_.Show(kSmallProgress);
      break;
    case Page::SearchedMore:
      if (partitionTree_) partitionTree_->enabled = true;
      window_.Enable(kSearchMoreButton);
      window_.Enable(kBackButton);
      window_.Hide(kSmallProgress);
      MarkClippedPartitions();
      break;
    case Page::LostSearch:
      window_.GreyCommand(kCmdSearchLost);
      workspace_.entries.ResetEntryTree();
      folderTree_ = std::make_unique<WizardTreeView>(context_.step, context_.diskNumber, &workspace_.folderTree);
      ShowPage(Page::Analysing);
      folderTree_->shown = true;
      folderTree_->enabled = false;
      window_.mainList.Clear();
      window_.Show(kProgress);
      window_.Control(kProgress).position = 0;
      window_.Control(kProgress).text.clear();
      break;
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
      {kPartitionRowImage, {"Partition Size      :   " + std::to_string(partition.sectorCount / 2048) + " MB"}, false});
  window_.mainList.rows.push_back(
      {kPartitionRowImage, {std::string("File System         :   ") + FileSystemName(partition.fileSystem)}, false});
  window_.mainList.rows.push_back(
      {kPartitionRowImage, {std::string("Partition Table     :   ") + PartitionSourceName(partition.source)}, false});
  if (partition.clipped) {
    window_.mainList.marks[window_.mainList.rows.size()] = ClippedText(partition);
    window_.mainList.rows.push_back({kPartitionRowImage, {"Damaged             :   " + ClippedText(partition)}, false});
  }
}

void MainWizard::ShowFileListRows() {
  window_.mainList.Clear();
  for (const auto& row : workspace_.fileList.rows) {
    ListRow shown{row.image, {row.columns.begin(), row.columns.end()}, false};
    const bool damaged = damageMarks_.Marks(row.inode);
    shown.texts.push_back(damaged ? kDamagedStateText : "");
    if (damaged) window_.mainList.marks[window_.mainList.rows.size()] = damageMarks_.TipOf(row.inode);
    window_.mainList.rows.push_back(std::move(shown));
  }
}

void MainWizard::SelectMode(RecoveryMode mode, int radioId) {
  for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) window_.Check(radio, radio == radioId);
  window_.Enable(kNextButton);
  context_.mode = mode;
}

static RecoveryMode ModeOfRadio(int radioId) {
  switch (radioId) {
    case kQuickRadio:
      return RecoveryMode::Quick;
    case kAdvancedRadio:
      return RecoveryMode::Advanced;
    case kRawRadio:
      return RecoveryMode::Raw;
    default:
      return RecoveryMode::None;
  }
}

void MainWizard::OnModeRadioHover(int radioId) {
  if (!window_.IsEnabled(radioId) || !window_.IsShown(radioId)) return;
  if (auto balloon = balloonHelp_.ModeBalloonText(radioId)) host_.ShowModeBalloon(radioId, *balloon);
  // Once the user has chosen, the pointer crossing the other radios on its way to Next must not undo the choice.
  if (!context_.modeChosen) SelectMode(ModeOfRadio(radioId), radioId);
}

void MainWizard::OnModeRadioKey(int radioId) {
  if (!window_.IsEnabled(radioId) || !window_.IsShown(radioId)) return;
  SelectMode(ModeOfRadio(radioId), radioId);
  context_.modeChosen = true;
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
      ShowPage(Page::DiskSearch);
      partitionTree_ = std::make_unique<WizardTreeView>(0, context_.diskNumber);
      {
        const TableReadOutcome tables = ReadPartitionTables(Disk(), this);
        for (const std::string& line : TableReadingTexts(tables)) host_.AppendLog("\r\n" + line);
        if (tables.found == 0) Fail(kNoPartitionInTables);
      }
      host_.AppendLog("\r\n");
      host_.AppendLog("Total Partitions Found : ");
      host_.AppendLog(std::to_string(Disk().partitions().partitionCount));
      ShowPage(Page::PartitionList);
      context_.step = 1;
      break;
    case RecoveryMode::Advanced:
      ShowPage(Page::DiskSearch);
      partitionTree_ = std::make_unique<WizardTreeView>(0, context_.diskNumber);
      partitionTree_->enabled = false;
      partitionTree_->shown = false;
      StartWholeDiskSearch();
      break;
    case RecoveryMode::Raw:
      ShowPage(Page::RawRecovery);
      context_.step = 1;
      break;
    default:
      break;
  }
}

void MainWizard::StartAnalysis() {
  window_.Disable(kStartRecoveryButton);
  damageMarks_ = {};
  damageTold_ = false;
  folderTree_ = std::make_unique<WizardTreeView>(1, context_.diskNumber, &workspace_.folderTree);
  folderTree_->shown = false;
  ShowPage(Page::Analysing);
  DiskContext& disk = Disk();
  const uint64_t start = context_.partitionStart, sectors = context_.partitionSectors;
  ext2::AnalysisObserver& reports = host_.WorkerReports(*this);
  host_.StartWorker(
      [this, &disk, start, sectors, &reports] { ext2::RunQuickAnalysis(workspace_, disk, start, sectors, reports); });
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
    const bool fromRaw = context_.mode == RecoveryMode::Raw;  // the first step clears the mode
    ShowPage(Page::DiskAndMode);
    if (fromRaw) ShowPage(Page::LeavingRaw);
  } else if (context_.step == 2) {
    workspace_.entries.ResetEntryTree();
    context_.step = 1;
    if (folderTree_) folderTree_->shown = false;
    if (partitionTree_) {
      partitionTree_->shown = true;
      partitionTree_->enabled = true;
      // Next stays disabled until a partition is clicked again, so none may look chosen meanwhile.
      partitionTree_->selected = kNoTreeItem;
    }
    window_.Disable(kNextButton);
    ShowPage(Page::BackToPartitions);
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
    case WizardKey::Escape:
      result.deliverToFocusedOnly = true;
      break;
    case WizardKey::F1:
      OnCommand(kCmdHelpContents);
      break;
    case WizardKey::F6:
      if (context_.step == 1) result.focus = FocusTarget::PartitionTree;
      break;
    case WizardKey::F7:
      result.focus = FocusTarget::MainList;
      break;
    default:
      break;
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
  // The list shows the rows of the file list model, in the same order: what a row stands for is read from there.
  const auto& modelRows = workspace_.fileList.rows;
  if (static_cast<size_t>(row) >= modelRows.size()) return;
  const ext2::FileListRow& modelRow = modelRows[static_cast<size_t>(row)];
  const uint32_t number = modelRow.isFolder ? modelRow.treeItem : modelRow.inode;
  if (endsWith("Folder") || endsWith("FOLDER")) {
    if (!folderTree_) return;
    const TreeItemHandle item = number;
    const uint32_t key = FolderKeyOfItem(workspace_.entries, item);
    window_.SetText(kStatusText, item == folderTree_->topItem() ? "/" : "/" + folderTree_->TreeItemPath(item));
    ext2::FillWorkspaceFileList(workspace_, key);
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

}  // namespace sm::wizard
