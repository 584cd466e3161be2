// GUI test: balloon help over the mode radios and the menus in the chosen language, balloons off, and F1 handing
// the help file to the shell; with screenshots of both kinds of balloon.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "ui/main_window.h"
#include "wizard/balloon_help.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

namespace fs = std::filesystem;
using namespace sm::wizard;

const std::string kBuiltFolder = testing::BuildDir() + "/install-folder";

// What the screen shows in `area`: the program's visible windows, balloons last, as the user sees them stacked.
void SaveScreenArea(const QRect& area, const std::string& name) {
  const char* dir = std::getenv("SM_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  QImage image(area.size(), QImage::Format_ARGB32);
  image.fill(QColor(58, 110, 165));  // the desktop
  QPainter painter(&image);
  QList<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) windows.append(w);
  std::stable_sort(windows.begin(), windows.end(), [](QWidget* a, QWidget* b) {
    auto rank = [](QWidget* w) { return w->windowType() == Qt::ToolTip ? 2 : w->windowType() == Qt::Popup ? 1 : 0; };
    return rank(a) < rank(b);
  });
  for (QWidget* w : windows) {
    // Balloons drawn inside the window come with its grab.
    if (auto* balloon = qobject_cast<widgets::BalloonWindow*>(w); balloon && !balloon->isWindow()) continue;
    painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
  }
  painter.end();
  QDir().mkpath(dir);
  image.save(QString("%1/%2.png").arg(dir, QString::fromStdString(name)));
}

QRect GlobalRect(QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// The pointer moves onto a widget.
void PointerEnters(QWidget* widget) {
  const QPointF local(20, widget->height() / 2.0);
  QEnterEvent enter(local, local, widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &enter);
}

class BalloonGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);
    RegistryStore().WriteValue(kInstallKey, kInstallValue, env_.root());
    fs::create_symlink(kBuiltFolder + "/SVParseMsgA.dll", env_.File("SVParseMsgA.dll"));
    for (const char* name : {"DutchA.dat", "EnglishA.dat", "FrenchA.dat", "GermanA.dat"})
      fs::copy_file(kBuiltFolder + "/" + name, env_.File(name));
    testing::CreateSparseImage(env_.File("disk.img"), 1 << 20);
    env_.UseDisks({env_.File("disk.img")});
  }

  // Opens the window and chooses Disk0, which enables the mode radios.
  void OpenAndChooseDisk(MainWizardDialog& window) {
    ASSERT_TRUE(window.Open());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto found = window.TreeWidget()->findItems("Disk0", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    const QRect rect = window.TreeWidget()->visualItemRect(found.first());
    QTest::mouseClick(window.TreeWidget()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
    ASSERT_TRUE(window.ControlWidget(kQuickRadio)->isEnabled());
  }

  testing::TestEnvironment env_;
};

TEST_F(BalloonGuiTest, ModeBalloonsInDutchAndModesChosenWithBalloonsOff) {
  RegistryStore().WriteValue(kInstallKey, kLanguageValue, "DutchA.dat");
  MainWizardDialog window;
  OpenAndChooseDisk(window);
  EXPECT_TRUE(window.findChild<QAction*>("command32857")->isChecked());
  EXPECT_FALSE(window.findChild<QAction*>("command32858")->isChecked());

  auto* quick = static_cast<HoverModeRadio*>(window.ControlWidget(kQuickRadio));
  PointerEnters(quick);
  widgets::BalloonWindow* balloon = window.ModeBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->text().toStdString(), "Deze modus analyseert de schijf snel en toont de bestanden.");
  // It points at the radio from outside: the radio under the pointer stays in view.
  EXPECT_FALSE(balloon->globalRect().intersects(GlobalRect(quick)));
  EXPECT_LE(std::abs(balloon->tip().y() - GlobalRect(quick).bottom()), 1);
  EXPECT_TRUE(quick->isChecked());
  SaveScreenArea(GlobalRect(&window).united(balloon->globalRect()).adjusted(-10, -10, 10, 10), "balloon_mode");

  // Moving about the same radio keeps its balloon; the next key press closes it.
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 8), quick->mapToGlobal(QPointF(30, 8)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(quick, &move);
  EXPECT_EQ(window.ModeBalloon(), balloon);
  QTest::keyClick(window.MainList(), Qt::Key_Down);
  QTest::qWait(20);
  EXPECT_EQ(window.ModeBalloon(), nullptr);

  // Balloons off: moving onto a radio still offers its mode (none has been clicked) and enables Next, without a
  // balloon.
  QAction* showBalloons = window.findChild<QAction*>("command32851");
  ASSERT_TRUE(showBalloons->isChecked());
  showBalloons->trigger();
  EXPECT_FALSE(showBalloons->isChecked());
  auto* advanced = static_cast<HoverModeRadio*>(window.ControlWidget(kAdvancedRadio));
  PointerEnters(advanced);
  EXPECT_EQ(window.ModeBalloon(), nullptr);
  EXPECT_TRUE(advanced->isChecked());
  EXPECT_FALSE(quick->isChecked());
  EXPECT_TRUE(window.ControlWidget(kNextButton)->isEnabled());
  EXPECT_EQ(window.wizard().context().mode, RecoveryMode::Advanced);
}

TEST_F(BalloonGuiTest, MenuBalloonFollowsTheHighlightedItem) {
  MainWizardDialog window;
  OpenAndChooseDisk(window);
  window.findChild<QAction*>("command32857")->trigger();  // Dutch from the menu, for this run
  EXPECT_EQ(RegistryStore().ReadValue(kLanguageChoiceKey, kLanguageValue), "DutchA.dat");

  QMenu* help = nullptr;
  for (QAction* title : window.menuBar()->actions())
    if (title->text() == "&Help") help = title->menu();
  ASSERT_NE(help, nullptr);
  help->popup(window.mapToGlobal(QPoint(window.width() / 2, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  widgets::BalloonWindow* balloon = window.MenuBalloon();

  auto highlight = [&](QAction* action) {
    QTest::mouseMove(help, help->actionGeometry(action).center());
    if (help->activeAction() != action) help->setActiveAction(action);
    QTest::qWait(20);
  };
  QAction* about = window.findChild<QAction*>("command40003");
  highlight(about);
  ASSERT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->text().toStdString(), "Over Salvagemeister");
  EXPECT_EQ(balloon->tip(), help->mapToGlobal(help->actionGeometry(about).topLeft()) + QPoint(310, 15));
  SaveScreenArea(GlobalRect(&window).united(help->geometry()).united(balloon->globalRect()).adjusted(-10, -10, 10, 10),
                 "balloon_menu");

  // The menu bar reports its open title again while the pointer moves in the menu (as X11 delivers it): the
  // balloon of the item under the pointer stays.
  QCursor::setPos(help->mapToGlobal(help->actionGeometry(about).center()));
  for (QAction* title : window.menuBar()->actions())
    if (title->menu() == help) emit window.menuBar()->hovered(title);
  EXPECT_TRUE(balloon->isVisible()) << "menu balloons never appeared under X11";

  // A command whose prompt has no translation is explained in English.
  highlight(window.findChild<QAction*>("command32802"));
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->text().toStdString(), "Open the help topics");

  // A submenu's title hides the balloon, and so does closing the menu.
  QAction* languages = nullptr;
  for (QAction* action : help->actions())
    if (action->menu()) languages = action;
  ASSERT_NE(languages, nullptr);
  highlight(languages);
  EXPECT_FALSE(balloon->isVisible());
  highlight(about);
  EXPECT_TRUE(balloon->isVisible());
  help->hide();
  QTest::qWait(20);
  EXPECT_FALSE(balloon->isVisible());
}

// F1 hands the help file to the desktop when it has a viewer for it; without one the program's own help window
// shows the same pages.
TEST_F(BalloonGuiTest, F1HandsTheHelpFileToTheShellOrShowsTheHelpWindow) {
  // Stand-ins for the desktop's tools: the opener writes down what it was given; xdg-mime names a viewer for the
  // help file only when `viewer` is there.
  const std::string bin = env_.File("bin");
  fs::create_directories(bin);
  const std::string opened = env_.File("opened.txt");
  const std::string viewer = env_.File("viewer");
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened << "'\n";
  std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\ncase \"$2\" in filetype) echo application/vnd.ms-htmlhelp;;\n"
                                   << "default) [ -e '" << viewer << "' ] && echo chm-viewer.desktop;; esac\nexit 0\n";
  for (const char* tool : {"/xdg-open", "/xdg-mime"}) ::chmod((bin + tool).c_str(), 0755);
  const std::string savedPath = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  std::ofstream(env_.File("SalvagemeisterHelp.chm")) << "ITSF";

  MainWizardDialog window;
  OpenAndChooseDisk(window);
  for (bool withViewer : {true, false}) {
    SCOPED_TRACE(withViewer ? "with a viewer" : "without a viewer");
    fs::remove(opened);
    if (withViewer)
      std::ofstream(viewer) << "";
    else
      fs::remove(viewer);
    QTest::keyClick(window.MainList(), Qt::Key_F1);
    if (withViewer) {
      for (int i = 0; i < 250 && !fs::exists(opened); ++i) QTest::qWait(20);
      QTest::qWait(200);  // time for a second opener, should there be one
      std::ifstream in(opened);
      std::vector<std::string> arguments;
      for (std::string line; std::getline(in, line);) arguments.push_back(line);
      EXPECT_EQ(arguments, std::vector<std::string>{env_.root() + "/SalvagemeisterHelp.chm"});
      EXPECT_EQ(window.helpWindow(), nullptr);
    } else {
      ASSERT_NE(window.helpWindow(), nullptr);
      EXPECT_TRUE(window.helpWindow()->isVisible());
      const QString page = window.helpWindow()->browser()->toPlainText();
      EXPECT_TRUE(page.contains("Salvagemeister For Linux Help")) << page.left(200).toStdString();
      QTest::qWait(200);
      EXPECT_FALSE(fs::exists(opened));
      // A link in the contents leads to its page.
      window.helpWindow()->browser()->setSource(QUrl("qrc:/help/saving.html"));
      EXPECT_FALSE(window.helpWindow()->browser()->toPlainText().isEmpty());
    }
  }
  ::setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
}  // namespace sm::ui
