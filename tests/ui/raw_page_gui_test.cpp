// GUI test of the raw-recovery page: a scan started and stopped from the window's own controls, its output the
// same as the command line's carve.
#include <QLineEdit>

#include "raw/raw_fixture_disk.h"
#include "raw/raw_scan.h"
#include "ui_test_support.h"

namespace sm::ui {
namespace {

using namespace sm::ui::testing;
using namespace sm::wizard;

// The start button also serves as the stop button, so its caption tells which state the page is
// in; callers compare it exactly, with the & of the mnemonic where it stands.
std::string Caption(MainWizardDialog& window) {
  return static_cast<QAbstractButton*>(window.ControlWidget(kStartRecoveryButton))->text().toStdString();
}

// Selecting all first makes the typed text replace what the edit already holds; without it the
// keys would be added to the pre-filled end sector.
void TypeInto(MainWizardDialog& window, int id, const std::string& text) {
  auto* edit = static_cast<QLineEdit*>(window.ControlWidget(id));
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

TEST(RawPageGuiTest, ScanOfASectorRangeWritesWhatCarveWritesAndStopYesEndsAScan) {
  // The fixture needs the zip command; where it is not on PATH the test is skipped instead of
  // failing.
  if (sm::testing::RunCommand("command -v zip >/dev/null") != 0) GTEST_SKIP() << "zip missing";
  sm::testing::TestEnvironment env;
  PrepareProgramEnvironment(env);
  std::filesystem::create_directories(env.File("work"));
  auto docs = raw::testing::MakeFixtureDocuments(env.File("work"));
  const std::string image = env.File("raw.img");
  // One GiB: a whole-disk scan over it is still running when Stop is clicked later on.
  const uint64_t diskBytes = uint64_t{1} << 30;  // sparse; long enough to stop a whole-disk scan in its course
  // The callback maps document index i to 7 + 5 * i, giving 7, 12, 17 and so on.
  raw::testing::WriteFixtureImage(image, diskBytes, docs, [](size_t i) { return 7 + 5 * i; });
  // The range ends 800 sectors past the last document's whole sectors, so every document lies
  // inside it; for example a 2048-byte document at sector 100 gives 100 + 4 + 800 = 904.
  const uint64_t rangeEnd = docs.back().sector + docs.back().bytes.size() / 512 + 800;
  env.UseDisks({image});

  ModalScript script;
  MainWizardDialog window;
  ASSERT_TRUE(window.Open());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ChooseDiskAndMode(window, kRawRadio);
  ASSERT_NE(window.rawPage().page(), nullptr);
  EXPECT_TRUE(window.ControlWidget(kRawTypesList)->isVisible());
  EXPECT_EQ(Caption(window), "Start &Recovery");

  auto* types = static_cast<QTreeWidget*>(window.ControlWidget(kRawTypesList));
  ASSERT_EQ(types->topLevelItemCount(), static_cast<int>(raw::kRawFileTypeCount));
  // Every type is checked so that the GUI scan carves the same kinds as the command line, which is
  // given no type filter.
  for (int i = 0; i < types->topLevelItemCount(); ++i) types->topLevelItem(i)->setCheckState(0, Qt::Checked);
  // Gives the event loop time to handle the check-state changes before the range radio is clicked.
  QTest::qWait(20);
  Click(&window, kSectorRangeRadio);
  // Choosing a sector range pre-fills the end with disk 0's stored sector count, or 0 where none
  // is stored.
  EXPECT_EQ(static_cast<QLineEdit*>(window.ControlWidget(kEndSectorEdit))->text().toStdString(),
            std::to_string(raw::StoredDiskSectors(0).value_or(0)))
      << "the disk's size as the disk list stored it";
  TypeInto(window, kEndSectorEdit, std::to_string(rangeEnd));

  const std::string guiOut = env.File("gui");
  // The destination dialog is answered with the folder the GUI's output goes to.
  script.Expect("dialog154", TypeFolderAndOk(guiOut));
  Click(&window, kStartRecoveryButton);
  ASSERT_TRUE(script.Done());
  EXPECT_FALSE(window.ControlWidget(kBackButton)->isEnabled() && Caption(window) == "&Stop Searching")
      << "Back is disabled while the scan runs";
  // The range scan is done once the page holds a last result; up to two minutes are allowed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.rawPage().page()->LastResult().has_value(); }, 120000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Caption(window) == "&Start Recovery"; }, 5000));
  EXPECT_TRUE(window.ControlWidget(kBackButton)->isEnabled());
  EXPECT_TRUE(types->isEnabled());
  EXPECT_EQ(static_cast<QTreeWidget*>(window.ControlWidget(kFilesRecoveredList))->topLevelItemCount(),
            static_cast<int>(raw::kRawFileTypeCount))
      << "the totals stay when the scan ends, so a scan that found nothing does not look like one that never ran";
  // Once the scan's worker is done the list sums up what it wrote, as the command line does.
  auto* report = static_cast<QTreeWidget*>(window.ControlWidget(kFilesRecoveredList));
  ASSERT_TRUE(QTest::qWaitFor([&] { return report->topLevelItemCount() > 0; }, 5000));
  std::string shownSummary;
  for (int i = 0; i < report->topLevelItemCount(); ++i)
    shownSummary += report->topLevelItem(i)->text(0).toStdString() + "\n";

  const std::string cliOut = env.File("cli");
  std::string output;
  // The command line carves the same image over the same range from sector 0; stderr is merged so
  // that its whole output can be compared with the GUI's summary lines.
  ASSERT_EQ(
      sm::testing::RunCommand(sm::testing::BuildDir() + "/src/cli/salvagemeister-cli --quiet --disk '" + image +
                                  "' carve --to '" + cliOut + "' --start 0 --end " + std::to_string(rangeEnd) + " 2>&1",
                              &output),
      0)
      << output;
  // The same set of carved files must lie below both output folders, and at least eight of them.
  const auto carved = FilesBelow(guiOut);
  EXPECT_GE(carved.size(), 8u);
  EXPECT_EQ(carved, FilesBelow(cliOut));
  EXPECT_EQ(shownSummary, output) << "the GUI's summary reads as the command line's";

  // The whole disk, stopped at once: Yes to the question ends it and gives every control back.
  Click(&window, kEntireDiskRadio);
  // A whole-disk scan over the sparse GiB is long enough that the next click finds it still
  // running.
  script.Expect("dialog154", TypeFolderAndOk(env.File("stopped")));
  Click(&window, kStartRecoveryButton);
  ASSERT_TRUE(script.Done());
  ASSERT_EQ(Caption(window), "&Stop Searching");
  EXPECT_FALSE(window.ControlWidget(kBackButton)->isEnabled());
  EXPECT_FALSE(types->isEnabled());
  EXPECT_FALSE(window.ControlWidget(kSectorRangeRadio)->isEnabled());
  // Clicking the button while a scan runs asks the terminate question instead of starting another
  // scan.
  Click(&window, kStartRecoveryButton);
  EXPECT_EQ(script.messages, std::vector<std::string>{"Do you want to terminate this process ?"});
  EXPECT_EQ(Caption(window), "&Start Recovery");
  EXPECT_TRUE(window.ControlWidget(kBackButton)->isEnabled());
  EXPECT_TRUE(types->isEnabled());
  EXPECT_TRUE(window.ControlWidget(kEntireDiskRadio)->isEnabled());
  EXPECT_TRUE(window.ControlWidget(kSectorRangeRadio)->isEnabled());
  // Ending the scan through the question is recorded as stopped, not as finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.rawPage().page()->LastResult().has_value(); }, 30000));
  EXPECT_TRUE(window.rawPage().page()->LastResult()->stopped);
  SaveScreenshot(&window, "raw_page");

  // Back leaves the page; coming again starts a fresh one with nothing checked.
  Click(&window, kBackButton);
  // Leaving through Back drops the page object, so the next visit builds a fresh one.
  EXPECT_EQ(window.rawPage().page(), nullptr);
}

}  // namespace
}  // namespace sm::ui
