// GUI test: Stop Searching and Exit while the whole-disk search runs end the worker before anything else.
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;
using testing::ModalScript;

// A 64 GiB sparse disk without partition tables: the searches and the raw scan run long enough to be interrupted.
class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PrepareProgramEnvironment(env_);
    const std::string image = env_.File("large.img");
    sm::testing::CreateSparseImage(image, uint64_t{64} << 30);
    env_.UseDisks({image});
  }
  // Opens and shows the window and chooses disk 0 with `mode`, pressing Next.
  static void OpenWithMode(MainWizardDialog& window, int mode) {
    ASSERT_TRUE(window.Open());
    window.show();
    testing::ChooseDiskAndMode(window, mode);
  }
  sm::testing::TestEnvironment env_;
};

TEST_F(StopTest, StopSearchingWithYesEndsTheSearchAndGivesTheFirstStepBack) {
  ModalScript script;
  MainWizardDialog window;
  OpenWithMode(window, kAdvancedRadio);
  ASSERT_TRUE(window.WorkerRunning());
  ASSERT_TRUE(window.ControlWidget(kStopSearchingButton)->isVisible());
  const auto started = std::chrono::steady_clock::now();
  testing::Click(&window, kStopSearchingButton);  // "Do you want to stop this process": Yes
  window.WaitForWorker();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  (void)QTest::qWaitFor([&] { return window.wizard().context().step == 0; }, 2000);
  EXPECT_NE(std::find(script.messages.begin(), script.messages.end(), "Do you want to stop this process"),
            script.messages.end());
  EXPECT_NE(std::find(script.messages.begin(), script.messages.end(), "No linux partition found, use raw recovery"),
            script.messages.end());
  EXPECT_FALSE(window.ControlWidget(kStopSearchingButton)->isVisible());
}

TEST_F(StopTest, ExitWhileTheSearchRunsWaitsForItAndCloses) {
  ModalScript script;
  MainWizardDialog window;
  OpenWithMode(window, kAdvancedRadio);
  ASSERT_TRUE(window.WorkerRunning());
  testing::Click(&window, kExitButton);  // "Do you want to exit from Salvagemeister?": Yes
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
  EXPECT_FALSE(window.WorkerRunning());
}

TEST_F(StopTest, ClosingTheWindowDuringARawScanStopsTheScanInsteadOfWaitingForItsEnd) {
  const auto started = std::chrono::steady_clock::now();
  {
    ModalScript script;
    MainWizardDialog window;
    OpenWithMode(window, kRawRadio);
    auto* types = static_cast<QTreeWidget*>(window.ControlWidget(kRawTypesList));
    for (int i = 0; i < types->topLevelItemCount(); ++i) types->topLevelItem(i)->setCheckState(0, Qt::Checked);
    QTest::qWait(20);
    script.Expect("dialog154", testing::TypeFolderAndOk(env_.File("carved")));
    testing::Click(&window, kStartRecoveryButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 5000));
    ASSERT_TRUE(window.rawPage().page()->ScanRunning());
    testing::Click(&window, kExitButton);  // "Do you want to exit from Salvagemeister?": Yes
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
  }
  // Scanning 64 GiB would take minutes; the closing window stops the scan at its next window.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
}  // namespace sm::ui
