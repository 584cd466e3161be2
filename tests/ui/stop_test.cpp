// GUI test: Stop Searching and Exit while the whole-disk search runs end the worker before anything else.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>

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
// An ext2 file system in the disk's last 16 MiB is found by any whole-disk search that is not stopped, so a
// search that ends with nothing found was stopped early.
class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PrepareProgramEnvironment(env_);
    const std::string image = env_.File("large.img");
    sm::testing::CreateSparseImage(image, kDiskBytes);
    sm::testing::ExtFsOptions fs;
    fs.sizeBytes = kTailFsBytes;
    sm::testing::MakeExtFileSystem(env_.File("tail.fs"), fs);
    sm::testing::CopyIntoImage(image, (kDiskBytes - kTailFsBytes) / 512, env_.File("tail.fs"));
    env_.UseDisks({image});
  }
  // Opens and shows the window and chooses disk 0 with `mode`, pressing Next.
  static void OpenWithMode(MainWizardDialog& window, int mode) {
    ASSERT_TRUE(window.Open());
    window.show();
    testing::ChooseDiskAndMode(window, mode);
  }
  static constexpr uint64_t kDiskBytes = uint64_t{64} << 30;
  static constexpr uint64_t kTailFsBytes = 16 << 20;
  sm::testing::TestEnvironment env_;
};

TEST_F(StopTest, StopSearchingWithYesEndsTheSearchAndGivesTheFirstStepBack) {
  ModalScript script;
  MainWizardDialog window;
  OpenWithMode(window, kAdvancedRadio);
  ASSERT_TRUE(window.WorkerRunning());
  ASSERT_TRUE(window.ControlWidget(kStopSearchingButton)->isVisible());
  testing::Click(&window, kStopSearchingButton);  // "Do you want to stop this process": Yes
  window.WaitForWorker();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.wizard().context().step == 0; }, 2000));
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
  // A ZIP archive in the disk's last megabyte: a scan that ran on to the end would carve it.
  const std::string work = env_.File("zip");
  std::filesystem::create_directories(work);
  std::ofstream(work + "/tiny.txt") << "the end of the disk";
  std::string output;
  ASSERT_EQ(sm::testing::RunCommand("cd '" + work + "' && zip -q -X -0 tiny.zip tiny.txt", &output), 0) << output;
  std::ifstream zip(work + "/tiny.zip", std::ios::binary);
  sm::testing::WriteBytesAt(env_.File("large.img"), kDiskBytes - (1 << 20),
                            {std::istreambuf_iterator<char>(zip), std::istreambuf_iterator<char>()});
  const std::string carved = env_.File("carved");
  {
    ModalScript script;
    MainWizardDialog window;
    OpenWithMode(window, kRawRadio);
    auto* types = static_cast<QTreeWidget*>(window.ControlWidget(kRawTypesList));
    for (int i = 0; i < types->topLevelItemCount(); ++i) types->topLevelItem(i)->setCheckState(0, Qt::Checked);
    QTest::qWait(20);
    script.Expect("dialog154", testing::TypeFolderAndOk(carved));
    testing::Click(&window, kStartRecoveryButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 5000));
    ASSERT_TRUE(window.rawPage().page()->ScanRunning());
    testing::Click(&window, kExitButton);  // "Do you want to exit from Salvagemeister?": Yes
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
  }
  // The closed window stopped the scan at its next window, long before the archive at the end.
  ASSERT_TRUE(std::filesystem::is_directory(carved));
  EXPECT_TRUE(std::filesystem::is_empty(carved));
}

}  // namespace
}  // namespace sm::ui
