// Tests of the time-left estimate and its texts.
#include "wizard/time_left.h"

#include <gtest/gtest.h>

namespace sm::wizard {
namespace {

using Clock = TimeLeftEstimate::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(TimeLeftTextTest, RoundedUpToFiveSecondsThenMinutesThenHours) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "about 5 s left"},           {0.2, "about 5 s left"},
      {5, "about 5 s left"},           {5.1, "about 10 s left"},
      {54.9, "about 55 s left"},       {55.5, "about 1 min left"},
      {60, "about 1 min left"},        {61, "about 2 min left"},
      {3599, "about 1 h 00 min left"}, {3600, "about 1 h 00 min left"},
      {3601, "about 1 h 01 min left"}, {7500, "about 2 h 05 min left"},
      {-3, "about 5 s left"},          {1e300, "about 2777 h 47 min left"},
  };
  for (const auto& [secondsLeft, text] : cases) EXPECT_EQ(TimeLeftText(secondsLeft), text) << secondsLeft;
  EXPECT_EQ(ProgressWithTimeLeft(42, std::nullopt), "42%");
  EXPECT_EQ(ProgressWithTimeLeft(142, 61.0), "100%, about 2 min left");
}

TEST(TimeLeftEstimateTest, SettlesFirstScalesTheTimeTakenAndStartsOverWhenProgressFallsBack) {
  TimeLeftEstimate estimate;
  const Clock::time_point t0{};
  EXPECT_FALSE(estimate.Update(0.0, t0));
  // Too early: under two seconds, however far it has come.
  EXPECT_FALSE(estimate.Update(0.05, t0 + milliseconds(1500)));
  // 10 % in 10 s: 90 s left.
  auto left = estimate.Update(0.1, t0 + seconds(10));
  ASSERT_TRUE(left);
  EXPECT_NEAR(*left, 90.0, 1e-9);
  left = estimate.Update(0.5, t0 + seconds(20));
  ASSERT_TRUE(left);
  EXPECT_NEAR(*left, 20.0, 1e-9);
  // A new phase begins at 0 %: nothing to say until it has run again.
  EXPECT_FALSE(estimate.Update(0.0, t0 + seconds(21)));
  EXPECT_FALSE(estimate.Update(0.005, t0 + seconds(30)));
  left = estimate.Update(0.25, t0 + seconds(31));
  ASSERT_TRUE(left);
  EXPECT_NEAR(*left, 30.0, 1e-9);
  // No progress at all for a long time: still nothing rather than a division by zero.
  TimeLeftEstimate stuck;
  stuck.Update(0.3, t0);
  EXPECT_FALSE(stuck.Update(0.3, t0 + seconds(100)));
}

}  // namespace
}  // namespace sm::wizard
