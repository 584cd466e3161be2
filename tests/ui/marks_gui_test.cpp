// GUI tests of the marks: damaged folders and files after an analysis, disks this user may not open, and the
// restart through pkexec when it fails, on the real widgets under the offscreen platform.
#include <QAction>
#include <QBrush>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>

#include "fixtures/damaged_disk.h"
#include "ui_test_support.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;
using testing::ModalScript;

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
  auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

void ClickItem(WizardTreeWidget* tree, QTreeWidgetItem* item) {
  tree->scrollToItem(item);
  const QRect rect = tree->visualItemRect(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
}

// Marked items are drawn in red with a tooltip; the others in the view's own colour without one.
bool LooksMarked(QTreeWidgetItem* item, int column = 0) {
  return !item->toolTip(column).isEmpty() && item->data(column, Qt::ForegroundRole).isValid() &&
         item->foreground(column).color().red() > 0x80 && item->foreground(column).color().green() < 0x40;
}

void HoverAndNext(MainWizardDialog& window, int radio) {
  QWidget* widget = window.ControlWidget(radio);
  QMouseEvent move(QEvent::MouseMove, QPointF(12, 10), widget->mapToGlobal(QPointF(12, 10)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  testing::Click(&window, kNextButton);
}

class MarksGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);
    RegistryStore().WriteValue(kInstallKey, kInstallValue, env.root());
  }
  void TearDown() override { ::unsetenv("SALVAGEMEISTER_FAIL_SECTORS"); }
  sm::testing::TestEnvironment env;
};

TEST_F(MarksGuiTest, DamagedFoldersAndFilesAreDrawnMarkedAndTheDamageIsSaidOnce) {
  const sm::testing::DamagedDisk disk = sm::testing::MakeDamagedDisk(env);
  env.UseDisks({disk.image});
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", std::to_string(disk.unreadableSector).c_str(), 1);
  ModalScript script;
  script.Expect("dialog181", [](QWidget* dialog) { testing::Click(dialog, 1140); });  // Skip All
  MainWizardDialog window;
  ASSERT_TRUE(window.Open());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  WizardTreeWidget* tree = window.TreeWidget();
  ClickItem(tree, FindItem(tree, "Disk0"));
  HoverAndNext(window, kQuickRadio);
  ClickItem(tree, FindItem(tree, "Linux Partition 0"));
  testing::Click(&window, kNextButton);
  window.WaitForWorker();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window.wizard().context().step == 2 && script.messages.size() >= 2; }, 10000));
  QTest::qWait(100);
  ASSERT_TRUE(script.Done()) << "the bad-sector question was asked";

  const uint64_t total = window.wizard().workspace().damage.total;
  size_t damageMessages = 0;
  for (const std::string& text : script.messages)
    if (text.starts_with("Damaged Parts Found : " + std::to_string(total) + "\n")) ++damageMessages;
  EXPECT_EQ(damageMessages, 1u) << ::testing::PrintToString(script.messages);
  EXPECT_EQ(testing::Control<QLabel>(&window, kSecondStatusText)->text().toStdString(),
            "Damaged Parts Found : " + std::to_string(total));

  // The folder tree: b (its listing broke) is marked, a and Root are not.
  QTreeWidgetItem* a = FindItem(tree, "a");
  ASSERT_NE(a, nullptr);
  a->setExpanded(true);
  QTreeWidgetItem* b = FindItem(tree, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(LooksMarked(b)) << b->toolTip(0).toStdString();
  EXPECT_FALSE(LooksMarked(a));
  EXPECT_FALSE(LooksMarked(FindItem(tree, "Root")));

  // The file list of a: State says Damaged on b and x.txt, whose inode could not be read.
  ClickItem(tree, a);
  QTreeWidget* list = window.MainList();
  ASSERT_EQ(list->columnCount(), 7);
  EXPECT_EQ(list->headerItem()->text(6), "State");
  QTreeWidgetItem* x = FindItem(list, "x.txt");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->text(6), "Damaged");
  EXPECT_TRUE(LooksMarked(x, 0));
  EXPECT_TRUE(x->toolTip(1).contains("its inode could not be read")) << x->toolTip(1).toStdString();
  EXPECT_EQ(FindItem(list, "b")->text(6), "Damaged");
  testing::SaveScreenshot(&window, "damaged_marks");

  // At the root, the folders were read whole (their inodes lie in another sector than the one lost).
  ClickItem(tree, FindItem(tree, "Root"));
  for (const char* name : {"lost+found", "a"}) {
    QTreeWidgetItem* row = FindItem(list, name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->text(6), "") << name;
    EXPECT_FALSE(LooksMarked(row)) << name;
  }
}

TEST_F(MarksGuiTest, AnUnreadableDiskIsMarkedSaidOnceAndAFailedRestartBringsTheWindowBack) {
  const std::string tree = env.File("tree");
  sm::testing::WriteTreeFile(tree, "x.txt", "x");
  sm::testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 2 << 20;
  sm::testing::MakeExtFileSystem(env.File("fs.img"), options);
  const std::string readable = sm::testing::MakeSinglePartitionDisk(env.File("disk.img"), env.File("fs.img"));
  const std::string refused = env.File("no-such-device");
  env.UseDisks({readable, refused});
  // A pkexec that records its arguments and answers as when the password dialog is dismissed.
  const std::string pkexec = env.File("pkexec"), argumentsFile = env.File("pkexec-arguments");
  std::ofstream(pkexec) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argumentsFile << "'\nexit 126\n";
  std::filesystem::permissions(pkexec, std::filesystem::perms::owner_all);

  MainWizardDialog window;
  window.wizard().SetAdminEnvironment({false, pkexec, "/opt/sm/bin/salvagemeister"});
  window.wizard().SetOpenErrorProbe(
      [&](const std::string& path) { return path == refused ? EACCES : wizard::OpenErrorOf(path); });
  // The message is answered OK here, after its buttons are looked at.
  QStringList texts, buttons;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || box->objectName() != "UnreadableDisksMessage") continue;
      texts << box->text();
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      testing::SaveScreenshot(box, "unreadable_disks_message");
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start(10);
  ASSERT_TRUE(window.Open());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.isEmpty(); }, 5000));
  QTest::qWait(100);
  answer.stop();
  // The message names the disk and offers the restart beside OK; it is said once.
  EXPECT_TRUE(texts[0].contains("Disk1 (" + QString::fromStdString(refused) + ")")) << texts[0].toStdString();
  EXPECT_TRUE(buttons.contains("Run as &Administrator")) << buttons.join(", ").toStdString();
  EXPECT_EQ(texts.size(), 1);
  ModalScript script;

  // Both disks are in the tree; Disk1 is drawn marked and says why.
  WizardTreeWidget* disks = window.TreeWidget();
  QTreeWidgetItem* disk0 = FindItem(disks, "Disk0");
  QTreeWidgetItem* disk1 = FindItem(disks, "Disk1");
  ASSERT_TRUE(disk0 && disk1);
  EXPECT_FALSE(LooksMarked(disk0));
  EXPECT_TRUE(LooksMarked(disk1));
  EXPECT_EQ(disk1->toolTip(0).toStdString(), "no permission to read this disk (" + refused + ")");
  ClickItem(disks, disk1);
  EXPECT_FALSE(window.ControlWidget(kQuickRadio)->isEnabled());
  EXPECT_TRUE(LooksMarked(window.MainList()->topLevelItem(kUnreadableDiskStateRow)));
  EXPECT_FALSE(LooksMarked(window.MainList()->topLevelItem(0)));
  testing::SaveScreenshot(&window, "unreadable_disk");

  // The menu command is there; pkexec dismissed: the window comes back and says so.
  QAction* run = window.RunAsAdministratorAction();
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->isVisible());
  run->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !script.messages.empty(); }, 10000));
  EXPECT_TRUE(QString::fromStdString(script.messages[0]).contains("password was not given")) << script.messages[0];
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
  std::ifstream arguments(argumentsFile);
  std::vector<std::string> lines;
  for (std::string line; std::getline(arguments, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"/opt/sm/bin/salvagemeister", "--disk", readable, "--disk", refused}));
}

TEST_F(MarksGuiTest, RootSeesNoRunAsAdministratorCommand) {
  const std::string tree = env.File("tree");
  sm::testing::WriteTreeFile(tree, "x.txt", "x");
  sm::testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 2 << 20;
  sm::testing::MakeExtFileSystem(env.File("fs.img"), options);
  env.UseDisks({sm::testing::MakeSinglePartitionDisk(env.File("disk.img"), env.File("fs.img"))});
  for (const bool root : {true, false}) {
    MainWizardDialog window;
    window.wizard().SetAdminEnvironment({root, root ? "/usr/bin/pkexec" : "", "/opt/sm/bin/salvagemeister"});
    ASSERT_TRUE(window.Open());
    EXPECT_FALSE(window.RunAsAdministratorAction()->isVisible()) << (root ? "root" : "no pkexec");
  }
}

}  // namespace
}  // namespace sm::ui
