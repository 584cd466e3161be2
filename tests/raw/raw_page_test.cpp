// raw_page_test.cpp --- the raw page: input checks and their messages, a scan from start to end, stopping.
#include "raw/raw_page.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>

#include "disk/sector_reader.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

class FixedHost : public RawPageHost {
 public:
  std::optional<std::string> destination;
  int asked = 0;
  std::optional<std::string> ChooseDestinationFolder() override {
    ++asked;
    return destination;
  }
};

// Holds the scan's thread in the bad-sector question until opened.
class Gate : public BadSectorPrompt {
 public:
  // Sets reached_ and wakes WaitUntilReached before blocking, so the test knows the worker is
  // parked here; after Open it answers RetryAll and the scan carries on.
  BadSectorAnswer AskBadSector() override {
    std::unique_lock<std::mutex> lock(m_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    return BadSectorAnswer::RetryAll;
  }
  // The predicate makes this return even if the worker reached the question before the test began
  // waiting, and it ignores spurious wakeups.
  void WaitUntilReached() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return reached_; });
  }
  void Open() {
    // open_ is set under the lock so a waiter cannot miss it, and setting it again is harmless,
    // which lets TearDown call Open after a test already did.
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
  Gate gate;  // declared before the page: the page's thread may still be waiting in it
  RawRecoveryPage page{0, &host};
  // The Word document at sector 100 is what ScanFromStartToEnd expects to find and write as
  // DOC1.DOC.
  void SetUp() override {
    host.destination = env.File("out");
    disk.Put(100, SmallWordDocument());
    StoreBadSectorAnswer(BadSectorAnswer::Retry);
  }
  // The gate is opened first so a scan still held in the question can finish; WaitForScan then
  // joins it before the prompt is cleared, so the worker never asks through a prompt that has
  // gone.
  void TearDown() override {
    gate.Open();
    page.WaitForScan();
    SetBadSectorPrompt(nullptr);
  }
  // Starts a scan whose first read fails and waits in the bad-sector question.
  void StartHeldAtFirstRead() {
    ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "0", 1);
    // Sector 0 is made to fail, so the worker's very first read asks the gate; once
    // WaitUntilReached returns, View shows the running state.
    SetBadSectorPrompt(&gate);
    page.PressStartStop();
    gate.WaitUntilReached();
  }
};

// Each case fails exactly one check, and the order counts: with no type checked the file-type
// message comes first. Only an invalid end sets the end field back to the disk's 3000; for
// example, end "12a" gives "Invalid End Sector" and then "3000", while start "x" leaves end at
// "10".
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
  // With a sector range chosen, the fields are filled from 0 to the disk's sector count, which
  // NumberedDisk made 3000.
  page.ChooseSectorRange();
  EXPECT_EQ(page.View().startText, "0");
  EXPECT_EQ(page.View().endText, "3000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.SetTypeChecked(RawFileType::Xls, c.anyType);
    page.SetStartText(c.start);
    page.SetEndText(c.end);
    // Counting before and after shows that each press adds exactly one message, and the caption
    // still reading Start shows that no scan began.
    const size_t before = presenter.shown().size();
    page.PressStartStop();
    ASSERT_EQ(presenter.shown().size(), before + 1);
    const MessageRequest m = presenter.shown().back();
    EXPECT_EQ(m.text, c.message);
    EXPECT_EQ(m.caption, "Salvagemeister for Windows");
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_TRUE(m.systemModal);
    EXPECT_EQ(page.View().endText, c.endAfter);
    EXPECT_EQ(page.View().buttonCaption, "Start &Recovery");
  }
  // None of the refused presses reached the destination question.
  EXPECT_EQ(host.asked, 0);
}

TEST_F(RawPageTest, DestinationThatCannotBeMade) {
  page.SetTypeChecked(RawFileType::Doc, true);
  // The parent folder does not exist, so the directory cannot be created and one error with its
  // own caption is shown.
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
  // The worker is held at its first read, so the status still names sector 0.
  EXPECT_EQ(running.statusText, " Searching Sector :- 0");
  gate.Open();
  page.WaitForScan();

  RawPageView done = page.View();
  EXPECT_EQ(done.buttonCaption, "&Start Recovery");
  EXPECT_TRUE(done.statusText.empty());
  EXPECT_FALSE(done.progressVisible);
  EXPECT_EQ(done.progressText, "0 % Completed");
  EXPECT_TRUE(done.totalsRows.empty());  // the totals list is emptied when the scan ends by itself
  EXPECT_TRUE(done.typeListEnabled && done.scopeButtonsEnabled && done.backEnabled && done.sectorFieldsEnabled);
  EXPECT_TRUE(std::filesystem::exists(env.File("out/DOC1.DOC")));
  // Index 0 is the Word count, which matches the Word row that comes first in the totals.
  EXPECT_EQ(page.LastResult()->counts[0], 1u);
  EXPECT_TRUE(presenter.shown().empty());
}

TEST_F(RawPageTest, StopAsksAndOnYesShowsTheStopAtOnce) {
  page.SetTypeChecked(RawFileType::Doc, true);  // entire disk
  StartHeldAtFirstRead();
  // The first question is answered No, so the scan keeps running; the second press gets Yes.
  presenter.Answer(MessageResult::No);
  page.PressStartStop();
  EXPECT_TRUE(page.ScanRunning());
  presenter.Answer(MessageResult::Yes);
  page.PressStartStop();
  ASSERT_EQ(presenter.shown().size(), 2u);
  const MessageRequest q = presenter.shown()[1];
  EXPECT_EQ(q.text, "Do you want to terminate this process ?");
  EXPECT_EQ(q.caption, "Salvagemeister for Windows");
  EXPECT_EQ(q.buttons, MessageButtons::YesNo);
  EXPECT_EQ(q.icon, MessageIcon::Question);
  // The view shows the stop at once, even though the worker is still held in the gate.
  const RawPageView stopped = page.View();
  EXPECT_EQ(stopped.buttonCaption, "&Start Recovery");
  EXPECT_FALSE(stopped.progressVisible);
  EXPECT_EQ(stopped.progressText, "0 % Completed");
  EXPECT_TRUE(stopped.statusText.empty());
  EXPECT_TRUE(stopped.backEnabled && stopped.typeListEnabled && stopped.scopeButtonsEnabled);
  // With no range chosen (entire disk), the sector fields stay disabled after the stop, unlike
  // ScanFromStartToEnd.
  EXPECT_FALSE(stopped.sectorFieldsEnabled);

  gate.Open();
  page.WaitForScan();
  // The worker stopped after the window it was reading; what it would still have reported is not shown.
  const RawPageView after = page.View();
  EXPECT_TRUE(after.statusText.empty());
  EXPECT_EQ(after.progressValue, 0);
  EXPECT_TRUE(after.totalsRows.empty());
  // Sector 100 lies in the window being read when the stop came, and the document there was still
  // not written.
  EXPECT_TRUE(page.LastResult()->stopped);
  EXPECT_FALSE(std::filesystem::exists(env.File("out/DOC1.DOC")));
}

}  // namespace
}  // namespace sm::raw
