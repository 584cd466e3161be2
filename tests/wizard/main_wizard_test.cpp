// Tests of the wizard's logic, driven without a display: disk, mode, partition, analysis, folders, checks, keys.
#include "wizard/main_wizard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "wizard/control_ids.h"

namespace sm::wizard {
namespace {

class SynchronousHost : public WizardHost {
 public:
  void StartWorker(std::function<void()> body) override { body(); }
  void AppendLog(const std::string& text) override { log += text; }
  bool OpenWithShell(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  bool HasApplicationFor(const std::string&) override { return hasApplication; }
  void ShowHelpWindow() override { ++helpWindows; }
  bool hasApplication = true;
  int helpWindows = 0;
  void CloseWindow() override { closed = true; }
  void StartSaveRun(bool fromListRows) override { saveRuns.push_back(fromListRows); }
  void ViewFile(const ext2::EntryNode& file) override { viewed.push_back(file.name); }
  std::optional<std::string> AskSaveStateFile() override { return stateFile; }
  std::optional<std::string> AskOpenStateFile() override { return stateFile; }
  std::optional<std::string> stateFile;
  std::string log;
  std::vector<std::string> opened, viewed;
  std::vector<bool> saveRuns;
  bool closed = false;
};

std::vector<std::string> ChildTexts(WizardTreeView& tree, TreeItemHandle item) {
  std::vector<std::string> texts;
  for (TreeItemHandle child : tree.model().Children(item)) texts.push_back(tree.Text(child));
  return texts;
}

TreeItemHandle ChildNamed(WizardTreeView& tree, TreeItemHandle parent, const std::string& text) {
  for (TreeItemHandle child : tree.model().Children(parent))
    if (tree.Text(child) == text) return child;
  return kNoTreeItem;
}

// A disk with one ext2 partition at sector 2048 holding a small tree.
class MainWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);  // disks listed by asking each device: no helper program
    RegistryStore().WriteValue(kInstallKey, kInstallValue, env_.root());
    const std::string tree = env_.File("tree");
    testing::WriteTreeFile(tree, "home/user/docs/report.txt", "report");
    testing::WriteTreeFile(tree, "home/user/notes.txt", "notes");
    testing::WriteTreeFile(tree, "etc/fstab", "fstab");
    testing::WriteTreeFile(tree, "readme.txt", "readme");
    testing::ExtFsOptions options;
    options.sourceDir = tree;
    options.sizeBytes = 4 << 20;
    options.blocksPerGroup = 1024;  // four groups: the whole-disk search confirms a volume by two copies
    testing::MakeExtFileSystem(env_.File("fs.img"), options);
    image_ = env_.File("disk.img");
    testing::CreateSparseImage(image_, 8 << 20);
    testing::WriteTableSector(image_, 0, {{0x83, 2048, 8192}});
    testing::CopyIntoImage(image_, 2048, env_.File("fs.img"));
    env_.UseDisks({image_});
  }

  // Opens the window, chooses Disk0 and `radio`, and presses Next.
  void ChooseDiskAndMode(int radio, bool open = true) {
    if (open) {
      ASSERT_TRUE(wizard_.Open());
    }
    WizardTreeView* disks = wizard_.diskTree();
    ASSERT_NE(disks, nullptr);
    ASSERT_EQ(ChildTexts(*disks, disks->topItem()), std::vector<std::string>{"Disk0"});
    EXPECT_FALSE(wizard_.window().IsEnabled(kQuickRadio));
    wizard_.OnTreeClick(*disks, disks->model().Children(disks->topItem())[0], kHitOnLabel);
    EXPECT_TRUE(wizard_.window().IsEnabled(kQuickRadio));
    EXPECT_FALSE(wizard_.window().IsEnabled(kNextButton));
    wizard_.OnModeRadioHover(radio);
    EXPECT_TRUE(wizard_.window().IsEnabled(kNextButton));
    wizard_.Next();
  }

  void AnalysePartition0(bool open = true) {
    ChooseDiskAndMode(kQuickRadio, open);
    WizardTreeView* partitions = wizard_.partitionTree();
    ASSERT_NE(partitions, nullptr);
    ASSERT_EQ(wizard_.context().step, 1);
    wizard_.OnTreeClick(*partitions, partitions->model().Children(partitions->topItem())[0], kHitOnLabel);
    wizard_.Next();
  }

  testing::TestEnvironment env_;
  testing::RecordingPresenter presenter_;
  SynchronousHost host_;
  MainWizard wizard_{host_};
  std::string image_;
};

TEST_F(MainWizardTest, QuickModeWalksToTheFolderTree) {
  ChooseDiskAndMode(kQuickRadio);
  WindowModel& window = wizard_.window();
  WizardTreeView* partitions = wizard_.partitionTree();
  ASSERT_NE(partitions, nullptr);
  EXPECT_EQ(partitions->Text(partitions->topItem()), "Disk 0");
  EXPECT_EQ(ChildTexts(*partitions, partitions->topItem()), std::vector<std::string>{"Linux Partition 0"});
  EXPECT_TRUE(partitions->shown);
  EXPECT_FALSE(wizard_.diskTree()->shown);
  EXPECT_TRUE(window.IsShown(kSearchMoreButton));
  EXPECT_TRUE(window.IsShown(kBackButton));
  EXPECT_FALSE(window.IsEnabled(kNextButton));
  // The device-query route stores no model, so the model line stays empty.
  EXPECT_EQ(host_.log,
            "\r\n\r\nSelected Disk : 0\r\nModel Number : \r\nSelected Mode : QUICK\r\nTotal Partitions Found : 1");

  // Clicking the top item changes nothing; clicking the partition fills its rows and enables Next.
  wizard_.OnTreeClick(*partitions, partitions->topItem(), kHitOnLabel);
  EXPECT_FALSE(window.IsEnabled(kNextButton));
  wizard_.OnTreeClick(*partitions, partitions->model().Children(partitions->topItem())[0], kHitOnLabel);
  ASSERT_EQ(window.mainList.rows.size(), 4u);
  EXPECT_EQ(window.mainList.rows[0].texts[0], "Partition Start     :   2048");
  EXPECT_EQ(window.mainList.rows[1].texts[0], "Partition Size      :   4 MB");
  EXPECT_EQ(window.mainList.rows[2].texts[0], "File System         :   ext2");
  EXPECT_EQ(window.mainList.rows[3].texts[0], "Partition Table     :   MBR");
  EXPECT_EQ(window.mainList.rows[0].image, 10);
  EXPECT_TRUE(window.IsEnabled(kNextButton));

  wizard_.Next();
  EXPECT_EQ(wizard_.context().step, 2);
  WizardTreeView* folders = wizard_.folderTree();
  ASSERT_NE(folders, nullptr);
  EXPECT_TRUE(folders->shown);
  EXPECT_TRUE(folders->enabled);
  EXPECT_FALSE(partitions->shown);
  EXPECT_EQ(folders->Text(folders->topItem()), "Root");
  auto top = ChildTexts(*folders, folders->topItem());
  EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), (std::set<std::string>{"lost+found", "home", "etc"}));
  ASSERT_EQ(window.mainList.columns.size(), 7u);  // the six of the entries and State, which marks damaged ones
  EXPECT_EQ(window.mainList.columns[6].title, "State");
  EXPECT_TRUE(window.mainList.marks.empty()) << "nothing is damaged on this disk";
  EXPECT_EQ(window.mainList.columns[2].title, "Size");
  EXPECT_TRUE(window.mainList.columns[2].rightAligned);
  EXPECT_FALSE(window.IsCommandGreyed(kCmdSave));
  EXPECT_TRUE(window.IsCommandGreyed(kCmdLoadLog));
  EXPECT_EQ(window.bannerFile, "step6_1.bmp");
  ASSERT_FALSE(presenter_.shown.empty());
  EXPECT_EQ(presenter_.shown.back().text,
            "If you don't find all the folder(s) here, you can use \"Search Lost Folder(s)\" from options menu.");
  // The root's rows: folders first, then readme.txt.
  ASSERT_EQ(window.mainList.rows.size(), 4u);
  EXPECT_EQ(window.mainList.rows[3].texts[0], "readme.txt");
  EXPECT_EQ(window.mainList.rows[3].texts[1], "Regular FILE");

  // Opening home by a click on its label shows its rows and the path.
  TreeItemHandle home = ChildNamed(*folders, folders->topItem(), "home");
  TreeItemHandle user = ChildNamed(*folders, home, "user");
  wizard_.OnTreeClick(*folders, user, kHitOnLabel);
  EXPECT_EQ(window.Text(kStatusText), "/home/user");
  ASSERT_EQ(window.mainList.rows.size(), 2u);
  EXPECT_EQ(window.mainList.rows[0].texts[0], "docs");
  EXPECT_EQ(window.mainList.rows[0].texts[5], std::to_string(ChildNamed(*folders, user, "docs")));

  // Double click on the "docs" folder row opens it and selects its item; a file row is handed to the viewer.
  wizard_.OpenListRow(0, false);
  EXPECT_EQ(window.Text(kStatusText), "/home/user/docs");
  EXPECT_EQ(folders->selected, ChildNamed(*folders, user, "docs"));
  EXPECT_TRUE(folders->model().IsExpanded(home));
  wizard_.OpenListRow(0, true);
  EXPECT_EQ(host_.viewed, std::vector<std::string>{"report.txt"});

  // Back from step 2 goes to the partition list with the Details column.
  wizard_.Back();
  EXPECT_EQ(wizard_.context().step, 1);
  EXPECT_TRUE(partitions->shown);
  EXPECT_FALSE(folders->shown);
  ASSERT_EQ(window.mainList.columns.size(), 1u);
  EXPECT_EQ(window.mainList.columns[0].title, std::string(69, ' ') + "Details");
  EXPECT_TRUE(wizard_.workspace().entries.FolderList().empty());
  // Back from step 1 returns to the disks with the radios unchecked and disabled.
  wizard_.Back();
  EXPECT_EQ(wizard_.context().step, 0);
  EXPECT_TRUE(wizard_.diskTree()->shown);
  EXPECT_FALSE(partitions->shown);
  EXPECT_FALSE(window.IsEnabled(kQuickRadio));
  EXPECT_FALSE(window.IsChecked(kQuickRadio));
  EXPECT_FALSE(window.IsShown(kBackButton));
}

// A partition without an ext2 volume: the message (with its icon) and then the partition step as it was, with
// every way on open, instead of a page where only Exit works.
TEST_F(MainWizardTest, APartitionWithoutAVolumeReturnsToThePartitionStep) {
  const std::string empty = env_.File("empty.img");
  testing::CreateSparseImage(empty, 8 << 20);
  testing::WriteTableSector(empty, 0, {{0x83, 2048, 8192}});
  env_.UseDisks({empty});
  AnalysePartition0();
  ASSERT_FALSE(presenter_.shown.empty());
  EXPECT_EQ(presenter_.shown.back().text.rfind("No valid superblock found", 0), 0u) << presenter_.shown.back().text;
  EXPECT_EQ(presenter_.shown.back().icon, MessageIcon::Error);
  EXPECT_EQ(presenter_.shown.back().caption, kAppTitle);
  const WindowModel& window = wizard_.window();
  EXPECT_EQ(wizard_.context().step, 1);
  ASSERT_NE(wizard_.partitionTree(), nullptr);
  EXPECT_TRUE(wizard_.partitionTree()->shown && wizard_.partitionTree()->enabled);
  EXPECT_EQ(wizard_.VisibleTree(), wizard_.partitionTree());
  EXPECT_TRUE(window.IsShown(kBackButton) && window.IsEnabled(kBackButton));
  EXPECT_TRUE(window.IsEnabled(kNextButton));
  EXPECT_TRUE(window.IsShown(kSearchMoreButton) && window.IsEnabled(kSearchMoreButton));
  EXPECT_FALSE(window.IsShown(kProgress));
  EXPECT_EQ(window.Text(kStatusText), "");
  EXPECT_FALSE(window.IsCommandGreyed(kCmdLoadLog));
  EXPECT_TRUE(window.IsCommandGreyed(kCmdSave));
  // Back now works, and leaves no disk looking chosen and no mode in force.
  wizard_.Back();
  EXPECT_EQ(wizard_.context().step, 0);
  EXPECT_EQ(wizard_.diskTree()->selected, kNoTreeItem);
  EXPECT_EQ(wizard_.context().mode, RecoveryMode::None);
}

// Once a mode is clicked or chosen from the keyboard, the pointer crossing the other radios leaves it; before
// that, hovering offers each mode in turn.
TEST_F(MainWizardTest, AChosenModeIsNotChangedByHovering) {
  ASSERT_TRUE(wizard_.Open());
  WizardTreeView* disks = wizard_.diskTree();
  wizard_.OnTreeClick(*disks, disks->model().Children(disks->topItem())[0], kHitOnLabel);
  wizard_.OnModeRadioHover(kAdvancedRadio);
  EXPECT_EQ(wizard_.context().mode, RecoveryMode::Advanced);
  wizard_.OnModeRadioClick(kQuickRadio);
  for (int radio : {kAdvancedRadio, kRawRadio}) wizard_.OnModeRadioHover(radio);
  EXPECT_EQ(wizard_.context().mode, RecoveryMode::Quick);
  EXPECT_TRUE(wizard_.window().IsChecked(kQuickRadio));
  EXPECT_FALSE(wizard_.window().IsChecked(kRawRadio));
  wizard_.OnModeRadioKey(kRawRadio);
  wizard_.OnModeRadioHover(kQuickRadio);
  EXPECT_EQ(wizard_.context().mode, RecoveryMode::Raw);
}

TEST_F(MainWizardTest, CheckBoxesMarkSubtreesAndAncestors) {
  AnalysePartition0();
  WizardTreeView* folders = wizard_.folderTree();
  ASSERT_NE(folders, nullptr);
  auto& model = folders->model();
  const auto& entries = wizard_.workspace().entries;
  TreeItemHandle root = folders->topItem();
  TreeItemHandle home = ChildNamed(*folders, root, "home");
  TreeItemHandle user = ChildNamed(*folders, home, "user");
  TreeItemHandle docs = ChildNamed(*folders, user, "docs");
  auto checkedFile = [&](const std::string& name) {
    for (const auto& f : entries.FileList())
      if (f.name == name) return f.checked;
    return 99u;
  };

  wizard_.OnTreeClick(*folders, user, kHitOnStateIcon);
  EXPECT_EQ(model.GetCheckState(user), CheckState::Checked);
  EXPECT_EQ(model.GetCheckState(docs), CheckState::Checked);
  EXPECT_EQ(model.GetCheckState(home), CheckState::Checked);  // user is home's only child
  EXPECT_EQ(model.GetCheckState(root), CheckState::Partly);
  EXPECT_EQ(checkedFile("notes.txt"), 1u);
  EXPECT_EQ(checkedFile("report.txt"), 1u);
  EXPECT_EQ(checkedFile("readme.txt"), 0u);
  EXPECT_EQ(folders->lastStateClickItem, user);

  // Unchecking the last checked child makes its parents unchecked.
  wizard_.OnTreeClick(*folders, docs, kHitOnStateIcon);
  for (TreeItemHandle item : {docs, user, home, root}) EXPECT_EQ(model.GetCheckState(item), CheckState::Unchecked);
  EXPECT_EQ(checkedFile("report.txt"), 0u);
  EXPECT_EQ(checkedFile("notes.txt"), 1u);  // user's own files keep the mark of the earlier check

  // With two of Root's three children checked Root is partly checked; unchecking one of them keeps it so.
  TreeItemHandle etc = ChildNamed(*folders, root, "etc");
  wizard_.OnTreeClick(*folders, home, kHitOnStateIcon);
  wizard_.OnTreeClick(*folders, etc, kHitOnStateIcon);
  EXPECT_EQ(model.GetCheckState(root), CheckState::Partly);
  wizard_.OnTreeClick(*folders, home, kHitOnStateIcon);
  EXPECT_EQ(model.GetCheckState(root), CheckState::Partly);
  EXPECT_EQ(model.GetCheckState(etc), CheckState::Checked);
  // A partly checked item clicked on its box becomes unchecked with everything below it.
  wizard_.OnTreeClick(*folders, root, kHitOnStateIcon);
  EXPECT_EQ(model.GetCheckState(root), CheckState::Unchecked);
  EXPECT_EQ(model.GetCheckState(etc), CheckState::Unchecked);
  EXPECT_EQ(checkedFile("fstab"), 0u);

  // Checking Root marks everything, the root folder's own files included.
  wizard_.OnTreeClick(*folders, root, kHitOnStateIcon);
  for (const auto& f : entries.FileList()) EXPECT_EQ(f.checked, 1u) << f.name;
  for (const auto& f : entries.FolderList()) EXPECT_EQ(f.checked, 1u) << f.name;
  EXPECT_EQ(model.GetCheckState(docs), CheckState::Checked);
}

TEST_F(MainWizardTest, ASavedStateLoadsInTwoStagesIntoAFreshWizard) {
  AnalysePartition0();
  WizardTreeView* folders = wizard_.folderTree();
  ASSERT_NE(folders, nullptr);
  const auto rows = wizard_.window().mainList.rows;  // the root's rows, which a loaded state shows first
  wizard_.OnTreeClick(*folders, ChildNamed(*folders, folders->topItem(), "home"), kHitOnStateIcon);
  host_.stateFile = env_.File("state");
  wizard_.OnCommand(kSaveLogButton);
  ASSERT_TRUE(std::filesystem::exists(env_.File("state.sav"))) << ::testing::PrintToString(presenter_.Texts());

  SynchronousHost host;
  host.stateFile = env_.File("state.sav");
  MainWizard fresh(host);
  ASSERT_TRUE(fresh.Open());
  fresh.OnCommand(kLoadLogButton);  // step 0: the partition list
  EXPECT_EQ(fresh.context().step, 1);
  ASSERT_NE(fresh.partitionTree(), nullptr);
  EXPECT_EQ(ChildTexts(*fresh.partitionTree(), fresh.partitionTree()->topItem()),
            std::vector<std::string>{"Linux Partition 0"});
  EXPECT_TRUE(fresh.partitionTree()->shown);
  fresh.OnCommand(kCmdLoadLog);  // step 1: the volume and the entries
  EXPECT_EQ(fresh.context().step, 2);
  ASSERT_NE(fresh.folderTree(), nullptr);
  EXPECT_TRUE(fresh.folderTree()->shown);
  auto top = ChildTexts(*fresh.folderTree(), fresh.folderTree()->topItem());
  EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), (std::set<std::string>{"lost+found", "home", "etc"}));
  ASSERT_EQ(fresh.window().mainList.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(fresh.window().mainList.rows[i].texts[0], rows[i].texts[0]);
    EXPECT_EQ(fresh.window().mainList.rows[i].texts[1], rows[i].texts[1]);
  }
  // Nothing comes back checked.
  for (const auto& f : fresh.workspace().entries.FileList()) EXPECT_EQ(f.checked, 0u) << f.name;
}

TEST_F(MainWizardTest, ReportCommandsNeedTheirStepAndTheirFiles) {
  ASSERT_TRUE(wizard_.Open());
  std::filesystem::remove(env_.File("ActivityLog.txt"));
  wizard_.OnCommand(kCmdViewReport);
  wizard_.OnCommand(kCmdDirectoryListView);
  EXPECT_EQ(presenter_.Texts(),
            (std::vector<std::string>{"Unable to find log file", "Go to step 2 and then use this option"}));
  EXPECT_TRUE(host_.opened.empty());
  AnalysePartition0(/*open=*/false);
  std::ofstream(env_.File("ActivityLog.txt")) << "\r\nSalvagemeister For Linux";
  wizard_.OnCommand(kCmdViewReport);
  wizard_.OnCommand(kCmdDirectoryListView);
  ASSERT_EQ(host_.opened.size(), 2u) << ::testing::PrintToString(host_.opened)
                                     << ::testing::PrintToString(presenter_.Texts());
  EXPECT_EQ(host_.opened[0], env_.File("ActivityLog.txt"));
  EXPECT_EQ(host_.opened[1], env_.File("C") + "/TreeStructView.txt");
  std::ifstream list(host_.opened[1]);
  std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("home-> user"), std::string::npos) << text;
}

TEST_F(MainWizardTest, AdvancedModeFindsThePartitionOfADiskWithoutTables) {
  testing::WriteBytesAt(image_, 0, std::vector<uint8_t>(512, 0));
  ChooseDiskAndMode(kAdvancedRadio);
  EXPECT_EQ(wizard_.context().step, 1) << ::testing::PrintToString(presenter_.Texts());
  WizardTreeView* partitions = wizard_.partitionTree();
  ASSERT_NE(partitions, nullptr);
  EXPECT_TRUE(partitions->shown);
  EXPECT_TRUE(partitions->enabled);
  EXPECT_EQ(ChildTexts(*partitions, partitions->topItem()), std::vector<std::string>{"Linux Partition 0"});
  EXPECT_EQ(wizard_.Disk().partitions().records[0].startSector, 2048u);
  EXPECT_EQ(wizard_.window().bannerFile, "help5.bmp");
  EXPECT_NE(host_.log.find("Selected Mode : Advance"), std::string::npos);
}

TEST_F(MainWizardTest, SearchMorePartitionsDisablesThePageWhileItRunsAndKeepsTheTablesPartitions) {
  ChooseDiskAndMode(kQuickRadio);
  WindowModel& window = wizard_.window();
  ASSERT_TRUE(window.IsShown(kSearchMoreButton));
  // The search keeps the partition the table gave (at 2048, on no cylinder start of the stored geometry) and
  // meets it again on its 1 MiB boundary without listing it twice; the page is given back.
  const size_t shownBefore = presenter_.Texts().size();
  wizard_.OnCommand(kSearchMoreButton);
  EXPECT_EQ(presenter_.Texts().size(), shownBefore);  // no "No linux partition found"
  EXPECT_TRUE(window.IsEnabled(kSearchMoreButton));
  EXPECT_TRUE(window.IsEnabled(kBackButton));
  EXPECT_FALSE(window.IsShown(kSmallProgress));
  EXPECT_TRUE(wizard_.partitionTree()->enabled);
  EXPECT_EQ(wizard_.partitionTree()->model().Children(wizard_.partitionTree()->topItem()).size(), 1u);
  ASSERT_EQ(wizard_.Disk().partitions().partitionCount, 1u);
  EXPECT_EQ(wizard_.Disk().partitions().records[0].source, PartitionSource::Mbr);
  // Page 9 is what the running search shows.
  wizard_.ShowPage(Page::SearchingMore);
  EXPECT_FALSE(window.IsEnabled(kSearchMoreButton));
  EXPECT_FALSE(window.IsEnabled(kBackButton));
  EXPECT_TRUE(window.IsShown(kSmallProgress));
  EXPECT_FALSE(wizard_.partitionTree()->enabled);
}

TEST_F(MainWizardTest, KeysByStep) {
  ASSERT_TRUE(wizard_.Open());
  // Step 0: Tab navigates as usual, F6 does nothing, F7 goes to the list, Escape never closes the window.
  EXPECT_FALSE(wizard_.OnKey(WizardKey::Tab).deliverToFocusedOnly);
  EXPECT_EQ(wizard_.OnKey(WizardKey::F6).focus, FocusTarget::Unchanged);
  EXPECT_EQ(wizard_.OnKey(WizardKey::F7).focus, FocusTarget::MainList);
  EXPECT_TRUE(wizard_.OnKey(WizardKey::Escape).deliverToFocusedOnly);
  EXPECT_TRUE(wizard_.OnKey(WizardKey::Enter).deliverToFocusedOnly);
  AnalysePartition0(/*open=*/false);
  // Step 2: Tab alternates between the folder tree and the list; Enter with the tree focused opens its selection.
  wizard_.context().treeHasFocus = false;
  EXPECT_EQ(wizard_.OnKey(WizardKey::Tab).focus, FocusTarget::FolderTree);
  EXPECT_EQ(wizard_.OnKey(WizardKey::Tab).focus, FocusTarget::MainList);
  WizardTreeView* folders = wizard_.folderTree();
  folders->selected = ChildNamed(*folders, folders->topItem(), "etc");
  wizard_.context().treeHasFocus = true;
  wizard_.OnKey(WizardKey::Enter);
  ASSERT_EQ(wizard_.window().mainList.rows.size(), 1u);
  EXPECT_EQ(wizard_.window().mainList.rows[0].texts[0], "fstab");
}

// F1, the Help button and Help > Contents hand the help file to the desktop's viewer for it; without a viewer (the
// usual case on Linux) or without the file, the same pages open in the program's own help window.
TEST_F(MainWizardTest, HelpOpensTheHelpFileOrTheProgramsOwnHelpWindow) {
  ASSERT_TRUE(wizard_.Open());
  const std::string helpFile = env_.root() + "/SalvagemeisterHelp.chm";
  struct Case {
    const char* name;
    bool fileThere;
    bool viewer;
    bool opensFile;
  } cases[] = {
      {"file and viewer", true, true, true},
      {"file without a viewer", true, false, false},
      {"viewer without the file", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(helpFile);
    if (c.fileThere) std::ofstream(helpFile) << "ITSF";
    host_.hasApplication = c.viewer;
    for (auto ask : {+[](MainWizard& w) { w.OnKey(WizardKey::F1); }, +[](MainWizard& w) { w.OnCommand(kHelpButton); },
                     +[](MainWizard& w) { w.OnCommand(kCmdHelpContents); }}) {
      host_.opened.clear();
      host_.helpWindows = 0;
      ask(wizard_);
      EXPECT_EQ(host_.opened, c.opensFile ? std::vector<std::string>{helpFile} : std::vector<std::string>{});
      EXPECT_EQ(host_.helpWindows, c.opensFile ? 0 : 1);
    }
  }
}

TEST_F(MainWizardTest, RawPageShowsAndHidesItsControls) {
  ChooseDiskAndMode(kRawRadio);
  WindowModel& window = wizard_.window();
  EXPECT_EQ(wizard_.context().step, 1);
  for (int id : {kRawTypesList, kEntireDiskRadio, kStartRecoveryButton, kFilesRecoveredList, kRawStatusText})
    EXPECT_TRUE(window.IsShown(id)) << id;
  EXPECT_TRUE(window.IsChecked(kEntireDiskRadio));
  EXPECT_FALSE(window.IsShown(kMainList));
  EXPECT_FALSE(window.IsShown(kQuickRadio));
  EXPECT_FALSE(wizard_.diskTree()->shown);
  EXPECT_TRUE(window.IsEnabled(kBackButton));
  EXPECT_EQ(window.bannerFile, "Step4_1.bmp");
  wizard_.Back();
  EXPECT_EQ(wizard_.context().step, 0);
  for (int id : {kRawTypesList, kEntireDiskRadio, kStartRecoveryButton, kRawStatusText})
    EXPECT_FALSE(window.IsShown(id)) << id;
  EXPECT_TRUE(window.IsShown(kMainList));
  EXPECT_TRUE(window.IsShown(kQuickRadio));
  EXPECT_FALSE(window.IsEnabled(kQuickRadio));
  EXPECT_TRUE(wizard_.diskTree()->shown);
  EXPECT_FALSE(window.IsShown(kBackButton));
}

TEST_F(MainWizardTest, HoverButtonsAnswerByStepAndMode) {
  ASSERT_TRUE(wizard_.Open());
  wizard_.OnCommand(kSaveLogButton);
  wizard_.OnCommand(kSaveDataButton);
  EXPECT_EQ(presenter_.Texts(), std::vector<std::string>(2, "Go to step 2 and then use this option"));
  AnalysePartition0(/*open=*/false);
  presenter_.shown.clear();
  wizard_.OnCommand(kLoadLogButton);
  wizard_.OnCommand(kSaveDataButton);
  EXPECT_EQ(presenter_.Texts(), std::vector<std::string>{"Go to step 1 OR 2 and then use this option."});
  EXPECT_EQ(host_.saveRuns, std::vector<bool>{false});
}

TEST_F(MainWizardTest, ASecondExitRequestIsIgnoredWhileTheQuestionIsOpen) {
  ASSERT_TRUE(wizard_.Open());
  presenter_.answers = {MessageResult::No};
  wizard_.ConfirmExit();
  EXPECT_FALSE(host_.closed);
  EXPECT_FALSE(wizard_.context().exitQuestionOpen);
  wizard_.context().exitQuestionOpen = true;
  wizard_.ConfirmExit();
  EXPECT_EQ(presenter_.shown.size(), 1u);
  wizard_.context().exitQuestionOpen = false;
  presenter_.answers = {MessageResult::Yes};
  wizard_.OnCommand(kExitButton);
  EXPECT_TRUE(host_.closed);
  EXPECT_EQ(presenter_.shown.back().caption, kFixedTitle);
}

// A system-wide install folder is read-only: the start-up header goes to the user's state folder, and View
// Report opens the log there.
TEST_F(MainWizardTest, ExitKeepsTheEntriesUntilTheWindowHasClosed) {
  // A search or a save run may still be reading the entries when the user says Yes: the window closes only when
  // they have stopped, and only then are the entries let go.
  AnalysePartition0();
  const size_t files = wizard_.workspace().entries.FileList().size();
  ASSERT_GT(files, 0u);
  presenter_.answers = {MessageResult::Yes};
  wizard_.ConfirmExit();
  EXPECT_TRUE(host_.closed);
  EXPECT_EQ(wizard_.workspace().entries.FileList().size(), files);
  wizard_.WindowClosed();
  EXPECT_TRUE(wizard_.workspace().entries.FileList().empty());
}

TEST_F(MainWizardTest, WithAReadOnlyInstallFolderTheLogIsKeptAndViewedInTheUserStateFolder) {
  const std::string installFolder = env_.ReadOnlyFolder("system-install");
  RegistryStore().WriteValue(kInstallKey, kInstallValue, installFolder);
  ASSERT_TRUE(wizard_.Open());
  const std::string log = env_.File("state") + "/salvagemeister/ActivityLog.txt";
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Salvagemeister For Linux"), std::string::npos) << text;
  wizard_.OnCommand(kCmdViewReport);
  EXPECT_EQ(host_.opened, std::vector<std::string>{log});
  EXPECT_TRUE(presenter_.Texts().empty()) << ::testing::PrintToString(presenter_.Texts());
}

// What the lost-data search found through the journal ends up in the status line and in the log, and why the
// journal was not read when it was not.
TEST_F(MainWizardTest, JournalCountsGoToTheStatusLineAndTheLog) {
  struct Case {
    ext2::VolumeJournalState state;
    uint32_t whole, partial, overwritten;
    std::string text;
    uint32_t cutByNewer = 0, otherCut = 0, unapplied = 0;
  };
  const std::vector<Case> cases = {
      {ext2::VolumeJournalState::Scanned, 3, 1, 0, "Deleted files found through the journal : 4 (3 whole, 1 partial)"},
      {ext2::VolumeJournalState::Scanned, 0, 1, 2,
       "Deleted files found through the journal : 3 (0 whole, 1 partial, 2 overwritten and not recoverable)"},
      {ext2::VolumeJournalState::External, 0, 0, 0, "The journal is on another device and was not read"},
      {ext2::VolumeJournalState::Unreadable, 0, 0, 0, "The journal could not be read"},
      {ext2::VolumeJournalState::Scanned, 1, 1, 0,
       "Deleted files found through the journal : 2 (1 whole, 1 partial); 1 of them lost blocks to a newer deleted "
       "file; 2 other deleted file(s) lost blocks to a newer deleted file",
       1, 2},
      {ext2::VolumeJournalState::Scanned, 2, 0, 0,
       "Deleted files found through the journal : 2 (2 whole, 0 partial); the volume was not cleanly unmounted: 3 "
       "committed transaction(s) of its journal are not applied to what is listed",
       0, 0, 3},
  };
  for (const Case& c : cases) {
    ext2::JournalFiles files;
    files.journalState = c.state;
    files.filesWhole = c.whole;
    files.filesPartial = c.partial;
    files.filesOverwritten = c.overwritten;
    files.filesCutByNewer = c.cutByNewer;
    files.otherFilesCut = c.otherCut;
    files.unappliedTransactions = c.unapplied;
    host_.log.clear();
    wizard_.OnJournalFilesFound(files);
    EXPECT_EQ(wizard_.window().Text(kStatusText), c.text);
    EXPECT_EQ(host_.log, "\r\n" + c.text);
  }
}

// The journal's steps of the lost-data search name themselves in the status line and move the progress bar.
TEST_F(MainWizardTest, JournalStepsOfTheLostSearchAreShown) {
  wizard_.OnLostSearchStep(ext2::LostSearchStep::ReadingJournal, 40);
  EXPECT_EQ(wizard_.window().Text(kStatusText), "Reading the Journal ....");
  EXPECT_EQ(wizard_.window().Control(kProgress).position, 40);
  wizard_.OnLostSearchStep(ext2::LostSearchStep::JournalFiles, 0);
  EXPECT_EQ(wizard_.window().Text(kStatusText), "Recovering Deleted Files from the Journal ....");
  EXPECT_EQ(wizard_.window().Control(kProgress).position, 0);
}

TEST(MainWizardOpenTest, WithoutAnInstallFolderTheProgramEnds) {
  testing::TestEnvironment env;
  testing::RecordingPresenter presenter;
  SynchronousHost host;
  MainWizard wizard(host);
  EXPECT_FALSE(wizard.Open());
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, "Salvagemeister is not installed properly");
  EXPECT_EQ(presenter.shown[0].caption, "Salvagemeister - Linux");
}

TEST(ClockTest, TwelveHourWithoutMarker) {
  EXPECT_EQ(MainWizard::ClockText(0, 30), "00:30");
  EXPECT_EQ(MainWizard::ClockText(12, 5), "12:05");
  EXPECT_EQ(MainWizard::ClockText(13, 5), "01:05");
  EXPECT_EQ(MainWizard::ClockText(23, 59), "11:59");
}

}  // namespace
}  // namespace sm::wizard
