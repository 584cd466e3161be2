// raw_page_model_test.cpp --- the raw page: input checks and their messages, a scan from start to end, stopping,
// and a scan that fails.
#include "wizard/raw_page_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "disk/sector_reader.h"
#include "fixtures/test_disks.h"
#include "raw/raw_test_support.h"
#include "wizard/raw_scan_summary.h"

namespace sm::wizard {
namespace {

using namespace sm::raw::testing;
using raw::RawFileType;

// Runs each scan on a thread of its own, as the window's workers do, and tells the page when it has ended.
class FixedHost : public RawPageHost {
 public:
  std::optional<std::string> destination;
  int asked = 0;
  int scansRun = 0;
  std::optional<std::string> ChooseDestinationFolder() override {
    ++asked;
    return destination;
  }
  void RunScan(std::function<void()> scan, std::function<void()> ended) override {
    Join();
    ++scansRun;
    ended_ = std::move(ended);
    worker_ = std::thread([scan = std::move(scan)] {
      try {
        scan();
      } catch (const std::exception&) {
        // The window's workers show it; the page is told the scan has ended all the same.
      }
    });
  }
  // Waits for the scan's thread and tells the page, as the window does on its own thread.
  void Join() {
    if (!worker_.joinable()) return;
    worker_.join();
    if (ended_) std::exchange(ended_, nullptr)();
  }
  ~FixedHost() override {
    if (worker_.joinable()) worker_.join();
  }

 private:
  std::thread worker_;
  std::function<void()> ended_;
};

// Holds the scan's thread in the bad-sector question until opened; then answers, or fails as a scan that runs
// out of memory does.
class Gate : public BadSectorPrompt {
 public:
  bool throwOnOpen = false;
  BadSectorAnswer answer = BadSectorAnswer::RetryAll;
  BadSectorAnswer AskBadSector() override {
    std::unique_lock<std::mutex> lock(m_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    if (throwOnOpen) throw std::bad_alloc();
    return answer;
  }
  void WaitUntilReached() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return reached_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool reached_ = false, open_ = false;
};

class RawPageTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  NumberedDisk disk{env, 3000};
  RecordingPresenter presenter;
  FixedHost host;
  Gate gate;  // declared before the page: the scan's thread may still be waiting in it
  RawPageModel page{0, &sm::testing::TestReader(0), &host};
  void SetUp() override {
    host.destination = env.File("out");
    disk.Put(100, SmallWordDocument());
    sm::testing::StoreBadSectorAnswer(BadSectorAnswer::Retry);
  }
  void TearDown() override {
    gate.Open();
    host.Join();
    sm::testing::SetTestBadSectorPrompt(nullptr);
  }
  // Starts a scan whose first read fails and waits in the bad-sector question.
  void StartHeldAtFirstRead() {
    ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "0", 1);
    sm::testing::SetTestBadSectorPrompt(&gate);
    page.PressStartStop();
    gate.WaitUntilReached();
  }
};

TEST_F(RawPageTest, InputChecks) {
  struct Case {
    const char* name;
    bool anyType;
    std::string start, end;
    std::string message, endAfter;
    MessageIcon icon;
  };
  const Case cases[] = {
      {"no file type", false, "0", "10", "Please select file type for recovery", "10", MessageIcon::Information},
      {"end not a number", true, "0", "12a", "Invalid End Sector", "3000", MessageIcon::Error},
      {"negative end", true, "0", "-5", "Invalid End Sector", "3000", MessageIcon::Error},
      {"start not a number", true, "x", "10", "Invalid Start Sector", "10", MessageIcon::Error},
      {"start equal to end", true, "10", "10", "Start sector should be less than End sector", "10", MessageIcon::Error},
      {"start after end", true, "11", "10", "Start sector should be less than End sector", "10", MessageIcon::Error},
  };
  page.ChooseSectorRange();
  EXPECT_EQ(page.View().startText, "0");
  EXPECT_EQ(page.View().endText, "3000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.SetTypeChecked(RawFileType::Xls, c.anyType);
    page.SetStartText(c.start);
    page.SetEndText(c.end);
    const size_t before = presenter.shown().size();
    page.PressStartStop();
    ASSERT_EQ(presenter.shown().size(), before + 1);
    const MessageRequest m = presenter.shown().back();
    EXPECT_EQ(m.text, c.message);
    EXPECT_EQ(m.caption, "Salvagemeister For Linux");
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_TRUE(m.systemModal);
    EXPECT_EQ(page.View().endText, c.endAfter);
    EXPECT_EQ(page.View().buttonCaption, "Start &Recovery");
  }
  EXPECT_EQ(host.asked, 0);
}

TEST_F(RawPageTest, DestinationThatCannotBeMade) {
  page.SetTypeChecked(RawFileType::Doc, true);
  host.destination = env.File("no/such/parent");
  page.PressStartStop();
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].text, "Unable to Create Directory");
  EXPECT_EQ(presenter.shown()[0].caption, "Salvagemeister - Linux");
  EXPECT_EQ(presenter.shown()[0].icon, MessageIcon::Error);
  host.destination.reset();  // the File Saving dialog cancelled: nothing happens
  page.PressStartStop();
  EXPECT_EQ(presenter.shown().size(), 1u);
  EXPECT_FALSE(page.ScanRunning());
}

TEST_F(RawPageTest, ScanFromStartToEnd) {
  page.ChooseSectorRange();
  page.SetTypeChecked(RawFileType::Doc, true);
  // Block the worker on its first read so the running state can be looked at.
  StartHeldAtFirstRead();
  RawPageView running = page.View();
  EXPECT_EQ(running.buttonCaption, "&Stop Searching");
  EXPECT_FALSE(running.typeListEnabled);
  EXPECT_FALSE(running.scopeButtonsEnabled);
  EXPECT_FALSE(running.sectorFieldsEnabled);
  EXPECT_FALSE(running.backEnabled);
  EXPECT_TRUE(running.progressVisible);
  EXPECT_EQ(running.statusText, " Searching Sector :- 0");
  gate.Open();
  host.Join();

  RawPageView done = page.View();
  EXPECT_EQ(done.buttonCaption, "&Start Recovery");
  EXPECT_TRUE(done.statusText.empty());
  EXPECT_FALSE(done.progressVisible);
  EXPECT_EQ(done.progressText, "0 % Completed");
  // The totals stay when the scan ends, so "found nothing" can be told; once its worker is done they are the
  // summary of what it wrote.
  EXPECT_EQ(done.totalsRows, std::vector<std::string>{"Total Word File(s) Recovered :  1"});
  EXPECT_TRUE(done.typeListEnabled && done.scopeButtonsEnabled && done.backEnabled && done.sectorFieldsEnabled);
  EXPECT_TRUE(std::filesystem::exists(env.File("out/DOC1.DOC")));
  EXPECT_EQ(page.LastResult()->counts[0], 1u);
  EXPECT_TRUE(presenter.shown().empty());
}

// A scan that found nothing ends with each type it looked for listed with 0, so it does not look as if no scan
// had run; the next scan starts with the list empty.
TEST_F(RawPageTest, AScanThatFindsNothingListsItsTypesWithZero) {
  page.SetTypeChecked(RawFileType::Xls, true);
  page.SetTypeChecked(RawFileType::Zip, true);
  page.PressStartStop();
  host.Join();
  const RawPageView done = page.View();
  EXPECT_EQ(done.buttonCaption, "&Start Recovery");
  EXPECT_EQ(done.totalsRows,
            (std::vector<std::string>{raw::TotalLine(RawFileType::Xls, 0), raw::TotalLine(RawFileType::Zip, 0)}));
  EXPECT_FALSE(page.LastResult()->stopped);
}

TEST_F(RawPageTest, StopAsksAndOnYesShowsTheStopAtOnce) {
  page.SetTypeChecked(RawFileType::Doc, true);  // entire disk
  StartHeldAtFirstRead();
  presenter.Answer(MessageResult::No);
  page.PressStartStop();
  EXPECT_TRUE(page.ScanRunning());
  presenter.Answer(MessageResult::Yes);
  page.PressStartStop();
  ASSERT_EQ(presenter.shown().size(), 2u);
  const MessageRequest q = presenter.shown()[1];
  EXPECT_EQ(q.text, "Do you want to terminate this process ?");
  EXPECT_EQ(q.caption, "Salvagemeister For Linux");
  EXPECT_EQ(q.buttons, MessageButtons::YesNo);
  EXPECT_EQ(q.icon, MessageIcon::Question);
  const RawPageView stopped = page.View();
  EXPECT_EQ(stopped.buttonCaption, "&Start Recovery");
  EXPECT_FALSE(stopped.progressVisible);
  EXPECT_EQ(stopped.progressText, "0 % Completed");
  EXPECT_TRUE(stopped.statusText.empty());
  EXPECT_TRUE(stopped.backEnabled && stopped.typeListEnabled && stopped.scopeButtonsEnabled);
  EXPECT_FALSE(stopped.sectorFieldsEnabled);

  gate.Open();
  host.Join();
  // The worker stopped after the window it was reading; what it would still have reported is not shown.
  const RawPageView after = page.View();
  EXPECT_TRUE(after.statusText.empty());
  EXPECT_EQ(after.progressValue, 0);
  EXPECT_TRUE(after.totalsRows.empty());  // stopped before its first window: nothing was counted
  EXPECT_TRUE(page.LastResult()->stopped);
  EXPECT_FALSE(std::filesystem::exists(env.File("out/DOC1.DOC")));
}

TEST_F(RawPageTest, AScanThatFailsGivesTheControlsBackAndTheNextScanRuns) {
  page.SetTypeChecked(RawFileType::Doc, true);
  gate.throwOnOpen = true;
  StartHeldAtFirstRead();
  ASSERT_TRUE(page.ScanRunning());
  gate.Open();
  host.Join();
  const RawPageView failed = page.View();
  EXPECT_FALSE(page.ScanRunning());
  EXPECT_EQ(failed.buttonCaption, "&Start Recovery");
  EXPECT_FALSE(failed.progressVisible);
  EXPECT_TRUE(failed.statusText.empty());
  EXPECT_TRUE(failed.backEnabled && failed.typeListEnabled && failed.scopeButtonsEnabled);
  EXPECT_FALSE(page.LastResult().has_value()) << "the scan never returned";

  // The next press starts a fresh scan, which is not stopped by anything of the failed one.
  ::unsetenv("SALVAGEMEISTER_FAIL_SECTORS");
  sm::testing::SetTestBadSectorPrompt(nullptr);
  page.ChooseSectorRange();
  page.PressStartStop();
  host.Join();
  EXPECT_EQ(host.scansRun, 2);
  ASSERT_TRUE(page.LastResult().has_value());
  EXPECT_FALSE(page.LastResult()->stopped);
  EXPECT_EQ(page.LastResult()->counts[0], 1u);
  EXPECT_TRUE(std::filesystem::exists(env.File("out/DOC1.DOC")));
}

TEST_F(RawPageTest, AScanStoppedWhileItIsStillEndingNeitherRunsOnNorEndsTheNextOne) {
  page.SetTypeChecked(RawFileType::Doc, true);  // entire disk
  StartHeldAtFirstRead();
  presenter.Answer(MessageResult::Yes);
  page.PressStartStop();  // stopped; its thread still waits in the question
  ASSERT_FALSE(page.ScanRunning());
  // Started again at once: the host runs it once the stopped one has ended. The stopped one ends at its next
  // window instead of running on under the new scan, and its end does not end the new one. Both answer Retry, so
  // that the new scan asks too.
  gate.answer = BadSectorAnswer::Retry;
  gate.Open();
  Gate second;
  second.answer = BadSectorAnswer::Retry;
  sm::testing::SetTestBadSectorPrompt(&second);
  page.ChooseSectorRange();
  page.PressStartStop();
  second.WaitUntilReached();
  EXPECT_EQ(host.scansRun, 2);
  EXPECT_TRUE(page.ScanRunning()) << "the first scan's end is not taken for the second's";
  EXPECT_EQ(page.View().buttonCaption, "&Stop Searching");
  second.Open();
  host.Join();
  ASSERT_TRUE(page.LastResult().has_value());
  EXPECT_FALSE(page.LastResult()->stopped);
  EXPECT_EQ(page.LastResult()->counts[0], 1u);
  EXPECT_EQ(page.View().buttonCaption, "&Start Recovery");
}

}  // namespace
}  // namespace sm::wizard

namespace sm::wizard {
namespace {

// After a scan, the report list names what is not whole: a document cut at the range's end is written partial,
// one whose file cannot be created is not written; neither counts in the totals.
TEST_F(RawPageTest, TheReportListNamesPartialAndFailedFilesOnceTheScanHasEnded) {
  disk.Put(200, SmallWordDocument());
  std::filesystem::create_directories(env.File("out/DOC1.DOC"));  // DOC1.DOC cannot be created as a file
  page.ChooseSectorRange();
  page.SetEndText("203");  // the second document runs past it
  page.SetTypeChecked(RawFileType::Doc, true);
  page.SetTypeChecked(RawFileType::Zip, true);
  page.PressStartStop();
  host.Join();
  ASSERT_TRUE(page.LastResult().has_value());
  const std::vector<std::string> rows = page.View().totalsRows;
  ASSERT_EQ(rows.size(), 6u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "Total Word File(s) Recovered :  0");
  EXPECT_EQ(rows[1], "Total Zip File(s) Recovered :  0");
  EXPECT_EQ(rows[2], "Partial file(s), cut short and not counted above :  1");
  EXPECT_EQ(rows[3], "    DOC2.DOC.partial");
  EXPECT_EQ(rows[4], "File(s) that could not be written :  1");
  EXPECT_TRUE(rows[5].starts_with("    DOC1.DOC: ")) << rows[5];
  EXPECT_EQ(page.View().notWholeFromRow, 2u) << "the rows after the totals are drawn marked";
  EXPECT_TRUE(std::filesystem::is_regular_file(env.File("out/DOC2.DOC.partial")));
}

// A scan stopped after it had written a file is summed up once its worker is done.
TEST_F(RawPageTest, AScanStoppedAfterWritingAFileIsSummedUp) {
  page.SetTypeChecked(RawFileType::Doc, true);         // entire disk
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "2000", 1);  // after the document at sector 100
  sm::testing::SetTestBadSectorPrompt(&gate);
  page.PressStartStop();
  gate.WaitUntilReached();
  presenter.Answer(MessageResult::Yes);
  page.PressStartStop();
  gate.Open();
  host.Join();
  ASSERT_TRUE(page.LastResult().has_value());
  EXPECT_TRUE(page.LastResult()->stopped);
  EXPECT_EQ(page.View().totalsRows, std::vector<std::string>{"Total Word File(s) Recovered :  1"});
  EXPECT_TRUE(std::filesystem::exists(env.File("out/DOC1.DOC")));
}

TEST(ScanSummaryRowsTest, TotalsOfTheSelectedTypesThenTheFilesThatAreNotWhole) {
  std::array<bool, raw::kRawFileTypeCount> selected{};
  selected[static_cast<size_t>(RawFileType::Xls)] = true;
  selected[static_cast<size_t>(RawFileType::Pdf)] = true;
  raw::RawScanResult whole;
  whole.counts[static_cast<size_t>(RawFileType::Xls)] = 2;
  whole.counts[static_cast<size_t>(RawFileType::Doc)] = 9;  // not selected: not shown
  EXPECT_EQ(ScanSummaryRows(selected, whole, "/out"),
            (std::vector<std::string>{raw::TotalLine(RawFileType::Xls, 2), raw::TotalLine(RawFileType::Pdf, 0)}));

  raw::RawScanResult many;
  for (size_t i = 0; i < kSummaryNamedFiles + 3; ++i)
    many.partialFiles.push_back("/out/PDF" + std::to_string(i) + ".PDF.partial");
  many.failedFiles = {"/elsewhere/XLS1.XLS: Permission denied", "/out//XLS2.XLS: No space left on device"};
  const std::vector<std::string> rows = ScanSummaryRows(selected, many, "/out");
  ASSERT_EQ(rows.size(), 2 + 1 + kSummaryNamedFiles + 1 + 1 + 2);
  EXPECT_EQ(rows[2], "Partial file(s), cut short and not counted above :  " + std::to_string(kSummaryNamedFiles + 3));
  EXPECT_EQ(rows[3], "    PDF0.PDF.partial");
  EXPECT_EQ(rows[2 + kSummaryNamedFiles + 1], "    and 3 more");
  EXPECT_EQ(rows[rows.size() - 3], "File(s) that could not be written :  2");
  EXPECT_EQ(rows[rows.size() - 2], "    /elsewhere/XLS1.XLS: Permission denied");  // not in the destination
  EXPECT_EQ(rows[rows.size() - 1], "    XLS2.XLS: No space left on device");
}

}  // namespace
}  // namespace sm::wizard
