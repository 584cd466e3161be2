// GUI tests of the wizard's dead ends, silent failures and stale state, through the real widgets: a partition
// without a volume, Space in the folder tree, a save with nothing selected, chosen modes and the pointer, Back,
// the Settings dialog's Enter, a keyboard-only recovery, and a window that grows.
#include <sys/stat.h>

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "ui_test_support.h"
#include "wizard/report_mail.h"
#include "wizard/save_selection.h"

namespace sm::ui {
namespace {

using namespace sm::ui::testing;
using namespace sm::wizard;
namespace fs = std::filesystem;

// Rejects every visible top-level widget of `objectName` that comes up and counts them: for dialogs that must
// not appear at all (a test that met one unanswered would otherwise wait for ever).
class Unexpected : public QObject {
 public:
  explicit Unexpected(const char* objectName) : name_(objectName) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible() || dialog->objectName() != name_) continue;
        ++count;
        dialog->reject();
      }
    });
    timer_.start();
  }
  int count = 0;

 private:
  QString name_;
  QTimer timer_;
};

// Disk0 holds an ext2 partition with a small tree; Disk1 a Linux partition entry over sectors without a volume.
class WizardFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareProgramEnvironment(env_);
    tree_ = env_.File("tree");
    sm::testing::WriteTreeFile(tree_, "home/user/docs/report.txt", "report");
    sm::testing::WriteTreeFile(tree_, "home/user/notes.txt", "notes");
    sm::testing::WriteTreeFile(tree_, "etc/fstab", "fstab");
    sm::testing::WriteTreeFile(tree_, "readme.txt", "readme");
    const std::string good = MakeDiskFromTree(env_, tree_);
    const std::string empty = env_.File("empty.img");
    sm::testing::CreateSparseImage(empty, 8 << 20);
    sm::testing::WriteTableSector(empty, 0, {{0x83, 2048, 8192}});
    env_.UseDisks({good, empty});
    ASSERT_TRUE(window_.Open());
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  void ClickDisk(const char* label) {
    QTreeWidgetItem* disk = FindItem(window_.TreeWidget(), label);
    ASSERT_NE(disk, nullptr) << label;
    ClickTreeItem(window_.TreeWidget(), disk);
  }
  HoverModeRadio* Radio(int id) { return static_cast<HoverModeRadio*>(window_.ControlWidget(id)); }
  // The pointer moves over a radio, as on its way across the group.
  void Hover(int id) {
    QWidget* radio = Radio(id);
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 10), radio->mapToGlobal(QPointF(12, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(radio, &move);
  }
  void Command(int id) {
    auto* action = window_.findChild<QAction*>(QString("command%1").arg(id));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
  }
  bool Enabled(int id) { return window_.ControlWidget(id)->isEnabled(); }
  bool Visible(int id) { return window_.ControlWidget(id)->isVisible(); }

  sm::testing::TestEnvironment env_;
  std::string tree_;
  ModalScript script_;
  MainWizardDialog window_;
};

// Fault: after "No valid superblock found" every way on was disabled and the status stuck at "Searching Critical
// Information"; only Exit was left.
TEST_F(WizardFaultsTest, APartitionWithoutAVolumeGivesTheUserThePartitionStepBack) {
  ClickDisk("Disk1");
  Hover(kQuickRadio);
  Click(&window_, kNextButton);
  QTreeWidgetItem* partition = FindItem(window_.TreeWidget(), "Linux Partition 0");
  ASSERT_NE(partition, nullptr);
  ClickTreeItem(window_.TreeWidget(), partition);
  Click(&window_, kNextButton);
  window_.WaitForWorker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !script_.messages.empty(); }, 5000));
  QTest::qWait(50);
  EXPECT_TRUE(script_.messages[0].starts_with("No valid superblock found")) << script_.messages[0];
  EXPECT_EQ(window_.wizard().context().step, 1);
  EXPECT_TRUE(window_.TreeWidget()->isVisible());
  EXPECT_TRUE(window_.TreeWidget()->isEnabled());
  EXPECT_NE(FindItem(window_.TreeWidget(), "Linux Partition 0"), nullptr) << "the partition list is back";
  EXPECT_TRUE(Visible(kBackButton) && Enabled(kBackButton));
  EXPECT_TRUE(Enabled(kNextButton)) << "the partition is still chosen";
  EXPECT_TRUE(Visible(kSearchMoreButton) && Enabled(kSearchMoreButton));
  EXPECT_FALSE(Visible(kProgress));
  EXPECT_EQ(static_cast<QLabel*>(window_.ControlWidget(kStatusText))->text(), "");

  // And the way on works: Back to the disks, the good disk, its folders.
  Click(&window_, kBackButton);
  EXPECT_EQ(window_.wizard().context().step, 0);
  WalkToTheFileList(window_);
}

// Fault: Space ticked the one item only (no children, no ancestors, no files), so Save found nothing.
TEST_F(WizardFaultsTest, SpaceOnAFolderChecksItLikeAClickAndSaveThenSavesIt) {
  WalkToTheFileList(window_);
  WizardTreeWidget* tree = window_.TreeWidget();
  FindItem(tree, "home")->setExpanded(true);
  QTreeWidgetItem* user = FindItem(tree, "user");
  ASSERT_NE(user, nullptr);
  tree->setFocus();
  tree->setCurrentItem(user);
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(user->checkState(0), Qt::Checked);
  EXPECT_EQ(FindItem(tree, "docs")->checkState(0), Qt::Checked) << "children follow";
  EXPECT_EQ(FindItem(tree, "home")->checkState(0), Qt::Checked) << "ancestors follow";
  EXPECT_EQ(FindItem(tree, "Root")->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(window_.MainList()->topLevelItem(0)->text(0), "docs") << "the list shows the folder checked";

  const std::string out = env_.File("out");
  script_.Expect("dialog154", TypeFolderAndOk(out));
  Command(kCmdSave);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(FilesBelow(out), (std::map<std::string, std::string>{{"home/user/docs/report.txt", "report"},
                                                                 {"home/user/notes.txt", "notes"}}));

  // Space again clears the subtree, as a second click would.
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(user->checkState(0), Qt::Unchecked);
  EXPECT_EQ(FindItem(tree, "docs")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(FindItem(tree, "Root")->checkState(0), Qt::Unchecked);
}

// Fault: "No folder selected" came after the destination question, and the destination had been made.
TEST_F(WizardFaultsTest, NothingSelectedIsSaidBeforeAnyQuestionAndNothingIsMade) {
  WalkToTheFileList(window_);
  script_.messages.clear();
  Unexpected fileSaving("dialog154");
  const struct {
    const char* name;
    std::function<void()> save;
    const char* message;
  } cases[] = {
      {"Options > Save", [&] { Command(kCmdSave); }, kNoFolderSelected},
      {"Save Data on the tool strip", [&] { Click(&window_, kSaveDataButton); }, kNoFolderSelected},
      {"the tree's Save", [&] { window_.wizard().OnCommand(kCmdTreeSave); }, kNoFolderSelected},
      {"the list's Save without a selected row", [&] { window_.StartSaveRun(true); }, kNoRowSelected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_.messages.clear();
    c.save();
    QTest::qWait(50);
    EXPECT_EQ(script_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(fileSaving.count, 0) << "no destination is asked for";
  }
  EXPECT_EQ(window_.saveRuns().lastJob(), nullptr) << "no run started";
}

// Fault: moving from the mode clicked to Next across another radio chose that one, and the keyboard could not
// choose at all.
TEST_F(WizardFaultsTest, AChosenModeSurvivesThePointerCrossingTheOthers) {
  const struct {
    const char* name;
    int chosen;
    std::function<void()> choose;
  } cases[] = {
      {"a click", kRawRadio, [&] { QTest::mouseClick(Radio(kRawRadio), Qt::LeftButton); }},
      {"Space", kAdvancedRadio,
       [&] {
         Radio(kAdvancedRadio)->setFocus();
         QTest::keyClick(Radio(kAdvancedRadio), Qt::Key_Space);
       }},
      {"Down from Quick", kAdvancedRadio,
       [&] {
         Radio(kQuickRadio)->setFocus();
         QTest::keyClick(Radio(kQuickRadio), Qt::Key_Down);
       }},
      {"Up from Raw", kAdvancedRadio,
       [&] {
         Radio(kRawRadio)->setFocus();
         QTest::keyClick(Radio(kRawRadio), Qt::Key_Up);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_.wizard().ShowPage(Page::DiskAndMode);  // the first step afresh, as after Back
    window_.Refresh();
    ClickDisk("Disk0");
    // Before any choice the pointer offers each mode it crosses.
    Hover(kQuickRadio);
    EXPECT_TRUE(Radio(kQuickRadio)->isChecked());
    c.choose();
    for (int id : {kQuickRadio, kAdvancedRadio, kRawRadio, kQuickRadio}) Hover(id);
    for (int id : {kQuickRadio, kAdvancedRadio, kRawRadio}) EXPECT_EQ(Radio(id)->isChecked(), id == c.chosen) << id;
    EXPECT_TRUE(Enabled(kNextButton));
  }
  Click(&window_, kNextButton);
  EXPECT_EQ(window_.wizard().context().mode, RecoveryMode::Advanced);
  window_.WaitForWorker();
}

// Fault: after Back the old disk or partition stayed highlighted while the radios or Next were disabled, and Back
// from the raw page left an untitled frame where "Recovery Modes" was.
TEST_F(WizardFaultsTest, BackLeavesNothingLookingChosenAndTheModesInTheirFrame) {
  WizardTreeWidget* tree = window_.TreeWidget();
  ChooseDiskAndMode(window_, kQuickRadio);
  ClickTreeItem(tree, FindItem(tree, "Linux Partition 0"));
  ASSERT_TRUE(Enabled(kNextButton));
  Click(&window_, kBackButton);
  EXPECT_EQ(tree->currentItem(), nullptr);
  EXPECT_TRUE(tree->selectedItems().isEmpty());
  EXPECT_FALSE(Enabled(kQuickRadio));

  WalkToTheFileList(window_);
  Click(&window_, kBackButton);
  EXPECT_EQ(window_.wizard().context().step, 1);
  EXPECT_EQ(tree->currentItem(), nullptr);
  EXPECT_TRUE(tree->selectedItems().isEmpty());
  EXPECT_FALSE(Enabled(kNextButton));
  Click(&window_, kBackButton);

  ChooseDiskAndMode(window_, kRawRadio);
  ASSERT_TRUE(Visible(kRawTypesList));
  Click(&window_, kBackButton);
  auto* modes = static_cast<QGroupBox*>(window_.ControlWidget(kModesGroup));
  EXPECT_TRUE(modes->isVisible());
  EXPECT_EQ(modes->title(), "Recovery Modes");
  EXPECT_FALSE(Visible(kPlainFrame));
  EXPECT_EQ(tree->currentItem(), nullptr);

  // One balloon language is ticked, the one in use.
  int ticked = 0;
  for (int id : {kCmdLanguageDutch, kCmdLanguageEnglish, kCmdLanguageFrench, kCmdLanguageGerman})
    ticked += window_.findChild<QAction*>(QString("command%1").arg(id))->isChecked() ? 1 : 0;
  EXPECT_EQ(ticked, 1);

  // A tool-strip button whose message took the pointer's leaving keeps no raised frame.
  auto* saveLog = window_.findChild<QToolButton*>(QString("control%1").arg(kSaveLogButton));
  ASSERT_NE(saveLog, nullptr);
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), saveLog->mapToGlobal(QPointF(4, 4)));
  QApplication::sendEvent(saveLog, &enter);
  saveLog->setAttribute(Qt::WA_UnderMouse, true);
  script_.messages.clear();
  saveLog->click();
  EXPECT_EQ(script_.messages, std::vector<std::string>{"Go to step 2 and then use this option"});
  EXPECT_FALSE(saveLog->testAttribute(Qt::WA_UnderMouse));
}

// Fault: Enter in the extension field pressed Apply and closed the dialog, and the extension was lost.
TEST_F(WizardFaultsTest, EnterInTheExtensionFieldAddsTheExtension) {
  WalkToTheFileList(window_);
  std::vector<QString> listed;
  bool stillOpen = false;
  script_.Expect("dialog157", [&](QWidget* dialog) {
    auto* edit = Control<QLineEdit>(dialog, 1126);
    edit->setFocus();
    for (const char* extension : {"pdf", "odt"}) {
      QTest::keyClicks(edit, extension);
      QTest::keyClick(edit, Qt::Key_Return);
    }
    stillOpen = dialog->isVisible();
    auto* list = Control<QListWidget>(dialog, 1127);
    for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text());
    Click(dialog, 1);  // Apply
  });
  Command(kCmdSaveSettings);
  ASSERT_TRUE(script_.Done());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(listed.size(), 2u);
  const auto& extensions = window_.saveRuns().options().extensions;
  EXPECT_EQ(extensions.size(), 2u) << "Apply keeps both";
}

// Fault: arrow keys could not choose a disk or partition, so a keyboard user could not start. From the start page
// to a finished save with keys alone.
TEST_F(WizardFaultsTest, AKeyboardAloneWalksFromTheStartToAFinishedSave) {
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(k), modifiers);
  };
  // Next is reached with Tab and pressed with Space, as any button.
  auto pressNext = [&] {
    QWidget* next = window_.ControlWidget(kNextButton);
    for (int i = 0; i < 30 && QApplication::focusWidget() != next; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next);
    key(Qt::Key_Space);
  };
  WizardTreeWidget* tree = window_.TreeWidget();
  for (int i = 0; i < 12 && QApplication::focusWidget() != tree; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), tree);
  for (int i = 0; i < 4 && window_.wizard().context().diskLabel != "Disk0"; ++i) key(Qt::Key_Down);
  ASSERT_EQ(window_.wizard().context().diskLabel, "Disk0");
  ASSERT_TRUE(Enabled(kQuickRadio));
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Radio(kQuickRadio));
  key(Qt::Key_Space);
  ASSERT_TRUE(Enabled(kNextButton));
  pressNext();
  ASSERT_EQ(window_.wizard().context().step, 1);

  key(Qt::Key_F6);
  ASSERT_EQ(QApplication::focusWidget(), tree);
  for (int i = 0; i < 4 && !Enabled(kNextButton); ++i) key(Qt::Key_Down);
  ASSERT_TRUE(Enabled(kNextButton));
  pressNext();
  window_.WaitForWorker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_.wizard().context().step == 2; }, 5000));
  // The closing message of the analysis had the focus; the window has it back when the message goes.
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  if (!QApplication::focusWidget()) window_.ControlWidget(kBackButton)->setFocus(Qt::ActiveWindowFocusReason);

  // Tab alternates between the list and the folder tree; Home and Space check the whole volume.
  for (int i = 0; i < 3 && QApplication::focusWidget() != tree; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), tree);
  key(Qt::Key_Home);
  key(Qt::Key_Space);
  ASSERT_EQ(FindItem(tree, "Root")->checkState(0), Qt::Checked);

  const std::string out = env_.File("keyboard-out");
  script_.Expect("dialog154", [out](QWidget* dialog) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(out));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(script_.Done());
  EXPECT_EQ(FilesBelow(out), FilesBelow(tree_));
  ASSERT_FALSE(script_.messages.empty());
  EXPECT_TRUE(script_.messages.back().starts_with("Saving finished")) << script_.messages.back();
}

// The window opens at its designed size; made larger, the lists and trees take the room and the buttons keep to
// the edges. The file list's columns fit their contents, its last one (ID) in view.
TEST_F(WizardFaultsTest, ResizingTheWindowGrowsTheListsAndTrees) {
  WalkToTheFileList(window_);
  QWidget* list = window_.MainList();
  WizardTreeWidget* tree = window_.TreeWidget();
  QWidget* next = window_.ControlWidget(kNextButton);
  const QRect listBefore = list->geometry(), treeBefore = tree->geometry(), nextBefore = next->geometry();
  const QSize before = window_.size();
  EXPECT_EQ(window_.centralWidget()->size(), QSize(747, 470)) << "the designed size";

  window_.resize(before + QSize(400, 250));
  QTest::qWait(50);
  const QSize grown = window_.centralWidget()->size() - QSize(747, 470);
  ASSERT_GT(grown.width(), 300);
  ASSERT_GT(grown.height(), 200);
  EXPECT_EQ(list->width(), listBefore.width() + grown.width());
  EXPECT_EQ(list->height(), listBefore.height() + grown.height());
  EXPECT_EQ(tree->height(), treeBefore.height() + grown.height());
  EXPECT_EQ(tree->width(), treeBefore.width());
  EXPECT_EQ(next->geometry(), nextBefore.translated(grown.width(), grown.height()));
  auto* header = window_.MainList()->header();
  const int last = header->count() - 1;
  EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), window_.MainList()->viewport()->width());
  for (int c = 0; c < last; ++c)
    EXPECT_GE(header->sectionSize(c),
              header->fontMetrics().horizontalAdvance(header->model()->headerData(c, Qt::Horizontal).toString()))
        << "column " << c << " fits its title";
  SaveScreenshot(&window_, "grown");

  // Smaller than designed it does not get.
  window_.resize(400, 300);
  QTest::qWait(50);
  EXPECT_GE(window_.centralWidget()->width(), 747);
  EXPECT_GE(window_.centralWidget()->height(), 470);
}

// Open With a program that is not there said nothing; it is now said, and the user is asked again.
TEST_F(WizardFaultsTest, OpenWithAProgramThatIsNotThereIsSaidAndAskedAgain) {
  GuiOpenWithPrompter prompter(&window_);
  script_.Expect("dialogOpenWith", [](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("programEdit");
    edit->setText("no-such-program-for-salvagemeister");
    static_cast<QDialog*>(dialog)->accept();
  });
  std::string offeredAgain;
  script_.Expect("dialogOpenWith", [&](QWidget* dialog) {
    offeredAgain = dialog->findChild<QLineEdit*>("programEdit")->text().toStdString();
    dialog->findChild<QLineEdit*>("programEdit")->setText("sh");
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_EQ(prompter.ChooseProgram("/tmp/notes.xyz"), std::optional<std::string>("sh"));
  ASSERT_EQ(script_.messages.size(), 1u);
  EXPECT_TRUE(script_.messages[0].starts_with("The program \"no-such-program-for-salvagemeister\" was not found."));
  EXPECT_EQ(offeredAgain, "no-such-program-for-salvagemeister") << "the name typed, to mend";
}

// Email Report with xdg-email present but no mail client set up said nothing; it is said, with the file.
TEST_F(WizardFaultsTest, EmailReportWithoutAMailClientIsSaid) {
  const std::string bin = env_.File("bin");
  fs::create_directories(bin);
  std::ofstream(bin + "/xdg-email") << "#!/bin/sh\nexit 3\n";
  ::chmod((bin + "/xdg-email").c_str(), 0755);
  const std::string savedPath = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  script_.messages.clear();
  Command(kCmdEmailReport);
  ::setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(script_.messages.size(), 1u);
  EXPECT_TRUE(script_.messages[0].starts_with(std::string(kMailClientFailed))) << script_.messages[0];
  EXPECT_NE(script_.messages[0].find("ActivityLog"), std::string::npos) << "the file to send is named";
}

}  // namespace
}  // namespace sm::ui

namespace sm::ui {
namespace {

// A short message was as narrow as its text, and the window manager cut its title ("Salvag… Linux").
TEST(MessageBoxWidthTest, AShortMessageIsWideEnoughForItsTitle) {
  WorkerRunner workers;
  GuiPrompter prompter(nullptr, workers);
  const struct {
    const char* text;
    const char* caption;
  } cases[] = {{"No valid superblock found", kAppTitle}, {"OK?", "Telephonic Support"}, {"x", kFixedTitle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    int width = 0, needed = 0;
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          width = box->width();
          QFont bold = box->font();
          bold.setBold(true);
          needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
          box->button(QMessageBox::Ok)->click();
        }
    });
    prompter.Show({c.text, c.caption, MessageIcon::Error, MessageButtons::Ok, true});
    EXPECT_GE(width, needed + 120) << "room for the title beside the title bar's buttons";
  }
}

}  // namespace
}  // namespace sm::ui
