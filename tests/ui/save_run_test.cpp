// GUI tests of save runs through the real window: File Saving, Calculating, Saving, Replace, Error Writing
// Destination, a list save under the Settings dialog's scope, and a file viewed through the desktop.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>

#include "disk/sector_reader.h"
#include "ui_test_support.h"

namespace sm::ui {
namespace {

using namespace sm::ui::testing;
using namespace sm::wizard;
namespace fs = std::filesystem;

// Members are built in the order declared and destroyed in reverse, so the window is gone before
// env_, and script_ is answering dialogs with its 10 ms timer before any dialog opens.
class SaveRunTest : public ::testing::Test {
 protected:
  // The tree holds six regular files (report.txt, notes.txt, fstab, readme.txt, big.bin, empty).
  // Every count of 6 in these tests is that number.
  void SetUp() override {
    PrepareProgramEnvironment(env_);
    tree_ = env_.File("tree");
    sm::testing::WriteTreeFile(tree_, "home/user/docs/report.txt", "report");
    sm::testing::WriteTreeFile(tree_, "home/user/notes.txt", "notes");
    sm::testing::WriteTreeFile(tree_, "etc/fstab", "fstab");
    sm::testing::WriteTreeFile(tree_, "readme.txt", "readme");
    // Many blocks, with indirect ones, so the copy takes more than one read.
    sm::testing::WritePatternFile(tree_ + "/home/big.bin", 900 * 1024, 7);
    // A zero-length file, so each save also covers a file with no data blocks.
    sm::testing::WriteTreeFile(tree_, "empty", "");
    env_.UseDisks({MakeDiskFromTree(env_, tree_)});
    ASSERT_TRUE(window_.Open());
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // WalkToTheFileList leaves the window on step 2, the file list of Linux Partition 0, where
    // every save below starts.
    WalkToTheFileList(window_);
    // Drops the message boxes seen during the walk, so each test counts only its own.
    script_.messages.clear();
  }

  void CheckFolder(const QString& name) {
    QTreeWidgetItem* item = FindItem(window_.TreeWidget(), name);
    ASSERT_NE(item, nullptr);
    // x offset 10 of the row lands on the check box, and the assertion fails at once if the click
    // toggled nothing.
    ClickTreeItem(window_.TreeWidget(), item, /*onCheckBox=*/true);
    ASSERT_EQ(item->checkState(0), Qt::Checked);
  }

  void Command(int id) {
    auto* action = window_.findChild<QAction*>(QString("command%1").arg(id));
    ASSERT_NE(action, nullptr);
    // QAction::trigger does nothing on a disabled action, so a disabled command would otherwise
    // pass silently with no run.
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
  }

  sm::testing::TestEnvironment env_;
  std::string tree_;
  ModalScript script_;
  MainWizardDialog window_;
};

TEST_F(SaveRunTest, QuickRecoveryOfTheCheckedFoldersThenNoToAllThenAbortOnAnUnwritableDestination) {
  CheckFolder("Root");
  const std::string out = env_.File("out");
  script_.Expect("dialog154", TypeFolderAndOk(out));
  // ModalScript's timer answers File Saving and the message boxes while the save runs its own
  // modal loops, which lets this call return only after the closing summary.
  Command(kCmdSave);  // returns when the run is over
  ASSERT_TRUE(script_.Done());
  const recovery::CopyOutJob* job = window_.saveRuns().lastJob();
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(job->copyFinished.load());
  std::map<std::string, std::string> written = FilesBelow(out);
  EXPECT_EQ(written, FilesBelow(tree_)) << "every file, byte for byte";
  // 6 is the six regular files written in SetUp, so nothing was skipped or counted twice.
  EXPECT_EQ(job->filesDone, 6u);
  EXPECT_EQ(job->filesTotal, 6u);
  EXPECT_EQ(job->bytesDone, job->bytesTotal);
  // The one message is the closing summary.
  ASSERT_EQ(script_.messages.size(), 1u) << script_.messages.front();
  EXPECT_TRUE(script_.messages[0].starts_with("Saving finished: every file was written whole.\n\nWritten whole: 6\n"))
      << script_.messages[0];

  // Into the same folder again: the first existing file asks, No to All keeps every file as it is.
  const std::string marker = out + "/readme.txt";
  // The changed contents differ from the disk's, so a replaced file would show up in the checks
  // below.
  std::ofstream(marker) << "changed";
  const std::string bigMarker = out + "/home/big.bin";
  std::ofstream(bigMarker) << "changed too";
  script_.Expect("dialog154", TypeFolderAndOk(out));
  // Only one dialog180 step is queued. A second question would stay unanswered, and the count
  // check below would catch it.
  script_.Expect("dialog180", ClickButton(1138));
  // The second run starts from the Save Data button instead of the command, so both ways in are
  // driven.
  QTest::mouseClick(window_.ControlWidget(kSaveDataButton), Qt::LeftButton);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(std::count(script_.seen.begin(), script_.seen.end(), "dialog180"), 1) << "asked once";
  EXPECT_EQ(Content(marker), "changed");
  EXPECT_EQ(Content(bigMarker), "changed too");
  // All six files already exist from the first run, and No to All leaves every one of them as it
  // is.
  EXPECT_EQ(window_.saveRuns().lastJob()->filesNotReplaced, 6u);

  // A destination where "home" cannot be made (read-only, and for root a file stands in its place): the folder
  // cannot be made, and Abort ends the run there.
  ClickTreeItem(window_.TreeWidget(), FindItem(window_.TreeWidget(), "Root"), /*onCheckBox=*/true);  // clears all
  CheckFolder("home");
  const std::string blocked = env_.File("blocked");
  fs::create_directories(blocked);
  // The plain file named home blocks the folder even for root, which the 0555 mode alone would not
  // stop. The mode is put back to 0755 after the run so the environment can remove the folder.
  std::ofstream(blocked + "/home") << "in the way";
  ::chmod(blocked.c_str(), 0555);
  script_.Expect("dialog154", TypeFolderAndOk(blocked));
  // This button on dialog185 is the one that ends the run. Only one step is queued, so asking
  // twice would be caught below.
  script_.Expect("dialog185", ClickButton(1));
  Command(kCmdSave);
  ::chmod(blocked.c_str(), 0755);
  ASSERT_TRUE(script_.Done());
  job = window_.saveRuns().lastJob();
  EXPECT_EQ(job->failedFolders.size(), 1u) << "asked once, for the folder";
  // All three files below home (report.txt, notes.txt, big.bin) come after the failed folder, so
  // none is started.
  EXPECT_EQ(job->filesDone, 0u) << "no file is started after Abort";
  EXPECT_EQ(std::count(script_.seen.begin(), script_.seen.end(), "dialog185"), 1);
  // The summary says the run was not whole and names the folder that could not be made.
  ASSERT_FALSE(script_.messages.empty());
  const std::string& summary = script_.messages.back();
  EXPECT_TRUE(summary.starts_with("Saving finished, but not every file was written whole.")) << summary;
  EXPECT_NE(summary.find("Folders that could not be made: 1\n  " + blocked + "/home: "), std::string::npos) << summary;
}

TEST_F(SaveRunTest, SavingOntoTheDiskBeingReadAsksFirst) {
  // A block device node for the file system the destination lies on stands for the disk being read.
  struct stat here {};
  ASSERT_EQ(::stat(env_.root().c_str(), &here), 0);
  const std::string node = env_.File("this-disk");
  // mknod needs privileges the test may lack, so the test is skipped rather than failed. st_dev
  // makes the node name the file system that holds the destination.
  if (::mknod(node.c_str(), S_IFBLK | 0600, here.st_dev) != 0) GTEST_SKIP() << "cannot make device nodes here";
  // A controller of its own whose disk list returns only that node, so the destination is seen as
  // lying on the disk being read.
  SaveRunController runs(&window_, window_.workers(), window_.wizard().workspace(),
                         [node] { return std::vector<std::string>{node}; });
  CheckFolder("Root");
  const std::string question = "The destination folder lies on " + node +
                               ", the disk being read. Writing there can overwrite the deleted files you want to "
                               "recover.\n\nSave there anyway?";
  const std::string out = env_.File("same-disk");
  // messageAnswers is keyed by the exact text. Any difference would fall back to Yes and save
  // anyway.
  script_.messageAnswers[question] = "No";
  script_.Expect("dialog154", TypeFolderAndOk(out));
  runs.Run(recovery::CopyOutSource::CheckedFolders);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(script_.messages, std::vector<std::string>{question});
  // After No the run ends before a job exists and before the folder is created.
  EXPECT_EQ(runs.lastJob(), nullptr) << "No: nothing is saved";
  EXPECT_FALSE(fs::exists(out));

  script_.messageAnswers[question] = "Yes";
  script_.Expect("dialog154", TypeFolderAndOk(out));
  runs.Run(recovery::CopyOutSource::CheckedFolders);
  ASSERT_TRUE(script_.Done());
  ASSERT_NE(runs.lastJob(), nullptr);
  EXPECT_EQ(FilesBelow(out), FilesBelow(tree_)) << "Yes: saved as asked";
}

// ClickButton(1) presses OK with the folder edit still empty.
TEST_F(SaveRunTest, OkWithAnEmptyFolderActsAsCancel) {
  CheckFolder("Root");
  script_.Expect("dialog154", ClickButton(1));
  Command(kCmdSave);
  EXPECT_TRUE(script_.Done());
  EXPECT_EQ(window_.saveRuns().lastJob(), nullptr) << "no Saving dialog, no run";
}

TEST_F(SaveRunTest, ListSaveWithInvertSelectionCopiesTheRowsNotSelected) {
  // 1125 is set in Settings and 1 closes it with OK. The check below shows that this choice of
  // scope was kept.
  script_.Expect("dialog157", [](QWidget* settings) {
    Click(settings, 1125);
    Click(settings, 1);
  });
  Command(kCmdSaveSettings);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(window_.saveRuns().options().selectionScope, recovery::SelectionScope::InvertSelection);

  QTreeWidget* list = window_.MainList();
  const int readme = ListRow(list, "readme.txt");
  ASSERT_GE(readme, 0);
  list->clearSelection();
  list->topLevelItem(readme)->setSelected(true);
  const std::string out = env_.File("listed");
  // The first action of the context menu is activated with Return, as a keyboard user would pick
  // it.
  script_.Expect("QMenu", [](QWidget* menu) {
    auto* m = static_cast<QMenu*>(menu);
    m->setActiveAction(m->actions().first());
    QTest::keyClick(m, Qt::Key_Return);
  });
  script_.Expect("dialog154", TypeFolderAndOk(out));
  const QPoint at = list->visualItemRect(list->topLevelItem(readme)).center();
  // The signal is emitted directly at the row's centre, so no real right-click is needed.
  emit list->customContextMenuRequested(at);
  ASSERT_TRUE(script_.Done());
  std::map<std::string, std::string> expected = FilesBelow(tree_);
  // With the scope inverted, every file except the one selected row is written.
  expected.erase("readme.txt");
  EXPECT_EQ(FilesBelow(out), expected);
}

TEST_F(SaveRunTest, SettingsCancelRestoresTheExtensionsAndTheDates) {
  // Each opening queues one Settings step, triggers the command and requires the step to have been
  // used.
  auto open = [&](std::function<void(QWidget*)> act) {
    script_.Expect("dialog157", std::move(act));
    Command(kCmdSaveSettings);
    ASSERT_TRUE(script_.Done());
  };
  struct Seen {
    QStringList extensions;
    // -1 marks an index that was never read.
    int earlierDay = -1, afterYear = -1;
  };
  auto read = [](QWidget* settings, Seen& seen) {
    seen.extensions.clear();
    auto* listBox = Control<QListWidget>(settings, 1127);
    for (int i = 0; i < listBox->count(); ++i) seen.extensions << listBox->item(i)->text();
    seen.earlierDay = Control<QComboBox>(settings, 1030)->currentIndex();
    seen.afterYear = Control<QComboBox>(settings, 1122)->currentIndex();
  };
  auto addExtension = [](QWidget* settings, const char* text) {
    auto* edit = Control<QLineEdit>(settings, 1126);
    QTest::keyClicks(edit, text);
    Click(settings, 1128);
  };

  // Apply keeps one extension and a date; the next opening shows them.
  Seen first, second, third;
  open([&](QWidget* s) {
    addExtension(s, "txt");
    Control<QComboBox>(s, 1030)->setCurrentIndex(4);
    Click(s, 1);
  });
  open([&](QWidget* s) {
    read(s, first);
    addExtension(s, "doc");
    Control<QComboBox>(s, 1030)->setCurrentIndex(9);
    Control<QComboBox>(s, 1122)->setCurrentIndex(20);
    // After this radio click Escape cancels, so the scope check below shows the click undone along
    // with the edits.
    Click(s, 1124);
    QTest::keyClick(s, Qt::Key_Escape);  // Cancel
  });
  open([&](QWidget* s) {
    read(s, second);
    Click(s, 2);
  });
  EXPECT_EQ(first.extensions, QStringList{"txt"});
  EXPECT_EQ(first.earlierDay, 4);
  EXPECT_EQ(second.extensions, QStringList{"txt"}) << "Cancel drops the added extension";
  EXPECT_EQ(second.earlierDay, 4) << "and puts the date selections back";
  EXPECT_EQ(second.afterYear, 0);
  const recovery::SaveOptions& options = window_.saveRuns().options();
  EXPECT_EQ(options.extensions, std::vector<std::string>{"txt"});
  EXPECT_EQ(options.earlierDate, (recovery::CalendarDate{5, 12, 2099}));
  EXPECT_EQ(options.selectionScope, recovery::SelectionScope::SaveSelected) << "the radio click is undone too";

  // The Settings button of File Saving opens the same dialog; File Saving stays open behind it.
  CheckFolder("Root");
  // 1130 opens Settings on top of File Saving. The next dialog154 step then matches the same File
  // Saving window, still open, and closes it with button 2.
  script_.Expect("dialog154", ClickButton(1130));
  script_.Expect("dialog157", [&](QWidget* s) {
    read(s, third);
    Click(s, 2);
  });
  script_.Expect("dialog154", ClickButton(2));
  Command(kCmdSave);
  EXPECT_TRUE(script_.Done());
  EXPECT_EQ(third.extensions, QStringList{"txt"});
}

TEST_F(SaveRunTest, DoubleClickOnAFileRowOpensATemporaryCopy) {
  // Stand-ins for the desktop: a file type, a registered application or none, an opener and a program.
  const std::string bin = env_.File("bin");
  fs::create_directories(bin);
  // Writes a /bin/sh script into bin and makes it executable. bin goes first on PATH, so these
  // scripts are found before any system program of the same name.
  auto script = [&](const std::string& name, const std::string& body) {
    std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body;
    ::chmod((bin + "/" + name).c_str(), 0755);
  };
  script("xdg-mime", "if [ \"$2\" = filetype ]; then echo text/plain; else cat " + env_.File("default") + "; fi\n");
  script("xdg-open", "echo \"$1\" > " + env_.File("opened") + "\n");
  script("viewer", "echo \"$1\" > " + env_.File("viewed") + "\n");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  auto waitForLine = [&](const std::string& file) {
    (void)QTest::qWaitFor([&] { return !Content(file).empty(); }, 3000);
    std::string line = Content(file);
    // echo adds one newline, which is stripped before comparing paths.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  };
  QTreeWidget* list = window_.MainList();
  auto doubleClick = [&](const QString& name) {
    const int row = ListRow(list, name);
    ASSERT_GE(row, 0);
    const QPoint centre = list->visualItemRect(list->topLevelItem(row)).center();
    // The single click selects the row before the double click opens it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
  };

  std::ofstream(env_.File("default")) << "org.example.viewer.desktop\n";
  doubleClick("readme.txt");
  const std::string copy = env_.File("tmp") + "/readme.txt";
  // xdg-open receives the temporary copy under tmp, not a path on the disk image.
  EXPECT_EQ(waitForLine(env_.File("opened")), copy);
  EXPECT_EQ(Content(copy), "readme");

  // No application registered: our Open With dialog asks for the program, and offers it again next time.
  std::ofstream(env_.File("default")).flush();
  // The line above truncated "default" to empty, so xdg-mime reports no application and the Open
  // With dialog appears.
  std::string offered;
  script_.Expect("dialogOpenWith", [](QWidget* dialog) {
    QTest::keyClicks(dialog->findChild<QLineEdit*>("programEdit"), "viewer");
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  doubleClick("empty");
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(waitForLine(env_.File("viewed")), env_.File("tmp") + "/empty");
  // The second opening only reads the prefilled program name and cancels with Escape.
  script_.Expect("dialogOpenWith", [&](QWidget* dialog) {
    offered = dialog->findChild<QLineEdit*>("programEdit")->text().toStdString();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  doubleClick("empty");
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(offered, "viewer");
}

TEST_F(SaveRunTest, BadSectorsDuringASaveAskOnceWithSkipAll) {
  DiskContext& disk = window_.wizard().Disk();
  // Retry is stored first, so SkipAll at the end can only come from the answer given in dialog181.
  disk.policy().Store(BadSectorAnswer::Retry);
  // The data of big.bin lies past the inode table; every block read there fails.
  disk.SetInjectedFaults({{0, 3400, 9000}});
  CheckFolder("Root");
  script_.Expect("dialog154", TypeFolderAndOk(env_.File("out")));
  script_.Expect("dialog181", ClickButton(1140));
  Command(kCmdSave);
  // The faults are cleared once the run returns, so later reads of the disk succeed.
  disk.SetInjectedFaults({});
  ASSERT_TRUE(script_.Done());
  const recovery::CopyOutJob* job = window_.saveRuns().lastJob();
  EXPECT_TRUE(job->copyFinished.load());
  // At least big.bin falls in the failing range, and other files may too.
  EXPECT_GE(job->filesWithUnreadableBlocks, 1u);
  // Many blocks fail but the question is asked once, because Skip All answers the rest.
  EXPECT_EQ(std::count(script_.seen.begin(), script_.seen.end(), "dialog181"), 1);
  EXPECT_EQ(disk.policy().Current(), BadSectorAnswer::SkipAll);
}

}  // namespace
}  // namespace sm::ui
