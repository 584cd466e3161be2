// GUI test: where the focus is when the partition search of the Advanced mode ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;

// Fault: the search runs with the page disabled, and Qt gave the focus to what stayed enabled (the list beside the
// tree, a tool-strip button); when the search ended, the arrow keys did not reach the partitions it had found.
TEST(SearchFocusTest, AfterThePartitionSearchTheArrowsChooseAPartition) {
  sm::testing::TestEnvironment env;
  testing::PrepareProgramEnvironment(env);
  // The bundled demo disk, whose partitions the search finds.
  const std::string image = env.File("demo.img");
  ASSERT_EQ(sm::testing::RunCommand("bash '" + sm::testing::SourceDir() + "/tools/demo/make-demo-disk.sh' '" +
                                    image + "' >/dev/null"),
            0);
  env.UseDisks({image});

  testing::ModalScript script;
  MainWizardDialog window;
  ASSERT_TRUE(window.Open());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  testing::ChooseDiskAndMode(window, kAdvancedRadio);
  window.WaitForWorker();
  // The end of the search reaches the window through its event loop, and the partitions' step follows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.wizard().context().step == 1; }, 5000))
      << window.wizard().context().step << " " << (script.messages.empty() ? "" : script.messages.back());
  // The window's focus is the widget that has it whenever the window is active.
  EXPECT_EQ(window.focusWidget(), window.TreeWidget());
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  for (int i = 0; i < 3 && !window.ControlWidget(kNextButton)->isEnabled(); ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(window.ControlWidget(kNextButton)->isEnabled()) << "a partition is chosen";
}

}  // namespace
}  // namespace sm::ui
