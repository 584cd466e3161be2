// Tests of what the save run says: its refusals, worded per source, and the question of the counting's Stop.
#include "wizard/save_run_messages.h"

#include <gtest/gtest.h>

#include "fixtures/recording_presenter.h"

namespace sm::wizard {
namespace {

using recovery::CopyOutRefusal;
using recovery::CopyOutSource;

TEST(SaveRunMessagesTest, RefusalsKeepTheirTextsPerSource) {
  const struct {
    CopyOutRefusal refusal;
    CopyOutSource source;
    const char* text;
  } cases[] = {
      {CopyOutRefusal::InvalidDestination, CopyOutSource::CheckedFolders, "Inavalid Path"},
      {CopyOutRefusal::InvalidDestination, CopyOutSource::ListRows, "Invalid Path"},
      {CopyOutRefusal::NothingSelected, CopyOutSource::CheckedFolders,
       "No folder selected, select folders from left window"},
  };
  for (const auto& c : cases) {
    const MessageRequest message = CopyOutRefusalMessage(c.refusal, c.source);
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(message.caption, "Salvagemeister For Linux");
    EXPECT_EQ(message.icon, MessageIcon::Error);
  }
}

// The design's "Invalid Path" leaves out which path: the refused destination follows on the next line; a run
// with nothing selected names no path.
TEST(SaveRunMessagesTest, ARefusedDestinationIsNamedBelowTheText) {
  EXPECT_EQ(CopyOutRefusalMessage(CopyOutRefusal::InvalidDestination, CopyOutSource::ListRows, "/media/full/out").text,
            "Invalid Path\n/media/full/out");
  EXPECT_EQ(CopyOutRefusalMessage(CopyOutRefusal::InvalidDestination, CopyOutSource::CheckedFolders, "/x").text,
            "Inavalid Path\n/x");
  EXPECT_EQ(CopyOutRefusalMessage(CopyOutRefusal::NothingSelected, CopyOutSource::CheckedFolders, "/x").text,
            "No folder selected, select folders from left window");
}

TEST(SaveRunMessagesTest, StoppingTheCountAsksFirst) {
  sm::testing::RecordingPresenter presenter;
  recovery::CopyOutJob job;
  presenter.answers = {MessageResult::No, MessageResult::Yes};
  EXPECT_FALSE(ConfirmStopCounting(job));
  EXPECT_FALSE(job.countStopRequested.load());
  EXPECT_TRUE(ConfirmStopCounting(job));
  EXPECT_TRUE(job.countStopRequested.load());
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_EQ(presenter.shown[0].text, "Do you want to terminate this process?");
  EXPECT_EQ(presenter.shown[0].buttons, MessageButtons::YesNo);
}

}  // namespace
}  // namespace sm::wizard
