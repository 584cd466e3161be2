// GUI test: the quick mode walked through the real widgets under the offscreen platform, with screenshots.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "ui/main_window.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;

// Answers every message box that comes up with its default button, and remembers its text.
class MessageBoxAnswerer : public QObject {
 public:
  // The timer fires inside the nested event loop a modal box runs, so a box is answered even while
  // the code that opened it waits; it polls every 20 ms until the answerer is destroyed.
  MessageBoxAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        texts.push_back(box->text().toStdString());
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
      }
    });
    timer_.start();
  }
  // Texts of the boxes answered, in the order they came up.
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

void ClickTreeItem(WizardTreeWidget* tree, QTreeWidgetItem* item, bool onCheckBox = false) {
  QRect rect = tree->visualItemRect(item);
  // Ten pixels in from the item's left edge lands on its check box, forty on its label, which
  // selects the item without changing its check.
  QPoint point = onCheckBox ? QPoint(rect.left() + 10, rect.center().y()) : QPoint(rect.left() + 40, rect.center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
  auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  // The first exact match anywhere in the tree, or null; the test's names are unique, so the first
  // is the one meant.
  return found.isEmpty() ? nullptr : found.first();
}

void SaveScreenshot(QWidget* window, const std::string& name) {
  const char* dir = std::getenv("SM_SCREENSHOT_DIR");
  // Screenshots are taken only when SM_SCREENSHOT_DIR is set and not empty.
  if (!dir || !*dir) return;
  QDir().mkpath(dir);
  window->grab().save(QString("%1/%2.png").arg(dir, QString::fromStdString(name)));
}

TEST(GuiWalkTest, QuickModeToTheFileList) {
  testing::TestEnvironment env;
  ::setenv("TZ", "UTC", 1);
  ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);
  // The install location points at the test's root, where the program looks for its files.
  RegistryStore().WriteValue(kInstallKey, kInstallValue, env.root());
  const std::string tree = env.File("tree");
  testing::WriteTreeFile(tree, "home/user/docs/report.txt", "report");
  testing::WriteTreeFile(tree, "home/user/notes.txt", "notes");
  testing::WriteTreeFile(tree, "etc/fstab", "fstab");
  testing::WriteTreeFile(tree, "readme.txt", "readme");
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  // A 4 MiB file system holding the four files written above.
  options.sizeBytes = 4 << 20;
  testing::MakeExtFileSystem(env.File("fs.img"), options);
  const std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, 8 << 20);
  // One Linux partition (type 0x83) starting at sector 2048 and 8192 sectors long; it ends at
  // sector 10240, inside the image's 8 MiB.
  testing::WriteTableSector(image, 0, {{0x83, 2048, 8192}});
  testing::CopyIntoImage(image, 2048, env.File("fs.img"));
  env.UseDisks({image});

  // Under the offscreen platform, no fonts means blank text in the screenshots.
  EXPECT_FALSE(QFontDatabase::families().isEmpty()) << "no fonts: install fonts-dejavu-core";
  // Created before the window so message boxes raised while it opens are answered too.
  MessageBoxAnswerer answerer;
  MainWizardDialog window;
  ASSERT_TRUE(window.Open());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  SaveScreenshot(&window, "step0");

  WizardTreeWidget* treeWidget = window.TreeWidget();
  QTreeWidgetItem* disk0 = FindItem(treeWidget, "Disk0");
  ASSERT_NE(disk0, nullptr);
  ClickTreeItem(treeWidget, disk0);
  auto* quick = static_cast<HoverModeRadio*>(window.ControlWidget(kQuickRadio));
  ASSERT_TRUE(quick->isEnabled());
  // Moving over a mode radio offers its mode; a click chooses it.
  QTest::mouseMove(quick, QPoint(10, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(12, 10), quick->mapToGlobal(QPointF(12, 10)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(quick, &move);
  // Checked before any click, so moving the pointer alone chose the mode.
  EXPECT_TRUE(quick->isChecked());
  QTest::mouseClick(quick, Qt::LeftButton);
  EXPECT_TRUE(quick->isChecked());
  auto* next = static_cast<QPushButton*>(window.ControlWidget(kNextButton));
  ASSERT_TRUE(next->isEnabled());
  QTest::mouseClick(next, Qt::LeftButton);

  QTreeWidgetItem* partition = FindItem(treeWidget, "Linux Partition 0");
  ASSERT_NE(partition, nullptr);
  ClickTreeItem(treeWidget, partition);
  // The first row shows the partition's start sector as written in the table above.
  EXPECT_EQ(window.MainList()->topLevelItem(0)->text(0).toStdString(), "Partition Start     :   2048");
  SaveScreenshot(&window, "step1");
  ASSERT_TRUE(next->isEnabled());
  QTest::mouseClick(next, Qt::LeftButton);
  window.WaitForWorker();
  // The short wait lets signals queued by the worker reach the window before the step is checked.
  QTest::qWait(100);
  EXPECT_EQ(window.wizard().context().step, 2);
  EXPECT_NE(std::find(answerer.texts.begin(), answerer.texts.end(),
                      "If you don't find all the folder(s) here, you can use \"Search Lost Folder(s)\" from options menu."),
            answerer.texts.end());

  // The root's rows, folders first.
  QTreeWidget* list = window.MainList();
  ASSERT_EQ(list->columnCount(), 7);  // the six of the entries and State, which marks damaged ones
  EXPECT_EQ(list->headerItem()->text(6).toStdString(), "State");
  QStringList names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  // The root's only file, so with folders first it is the last row.
  EXPECT_EQ(names.last().toStdString(), "readme.txt");
  EXPECT_TRUE(names.contains("home"));

  // A check on "user" checks its subtree and marks "home" checked and "Root" partly checked.
  QTreeWidgetItem* home = FindItem(treeWidget, "home");
  ASSERT_NE(home, nullptr);
  // Expanded so that "user" is laid out and has a rectangle to click.
  home->setExpanded(true);
  QTreeWidgetItem* user = FindItem(treeWidget, "user");
  ASSERT_NE(user, nullptr);
  ClickTreeItem(treeWidget, user, /*onCheckBox=*/true);
  EXPECT_EQ(user->checkState(0), Qt::Checked);
  EXPECT_EQ(home->checkState(0), Qt::Checked);
  // Root is only partly checked because its other folder, etc, stays unchecked.
  EXPECT_EQ(FindItem(treeWidget, "Root")->checkState(0), Qt::PartiallyChecked);
  // The folder clicked is the one the list shows.
  ASSERT_GE(list->topLevelItemCount(), 1);
  // The list now shows user's contents, with its folder docs first.
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "docs");

  // Back at the root (a click on its label), a double click on the "home" row opens it.
  ClickTreeItem(treeWidget, FindItem(treeWidget, "Root"));

  // Double click on the "home" row opens it.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0) != "home") continue;
    const QPoint centre = list->visualItemRect(list->topLevelItem(i)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    // The single click selects the row; the double click opens it.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    break;
  }
  ASSERT_GE(list->topLevelItemCount(), 1);
  // home holds only the user folder.
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "user");
  SaveScreenshot(&window, "step2");

  // "Search Lost" rebuilds the tree from every inode, with the "Deleted File(s)" folder last.
  auto* searchLost = window.findChild<QAction*>("command32856");
  ASSERT_NE(searchLost, nullptr);
  ASSERT_TRUE(searchLost->isEnabled());
  searchLost->trigger();
  window.WaitForWorker();
  QTest::qWait(100);
  EXPECT_NE(FindItem(treeWidget, "Deleted File(s)"), nullptr);
  // The search rebuilds the tree but leaves the step where it was.
  EXPECT_EQ(window.wizard().context().step, 2);
  EXPECT_NE(std::find(answerer.texts.begin(), answerer.texts.end(),
                      "This may take long time depending on the size of the disk"),
            answerer.texts.end());
}

}  // namespace
}  // namespace sm::ui

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
