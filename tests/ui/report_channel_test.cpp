// GUI test of the report channel: a worker's values never make it wait, only their latest reaches the GUI, and
// every other report sees the values posted before it.
#include "ui/report_channel.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ui/worker_runner.h"

namespace sm::ui {
namespace {

TEST(ReportChannelTest, ValuesNeverHoldTheWorkerAndOnlyTheLatestIsShown) {
  WorkerRunner workers;
  int batches = 0;
  ReportChannel channel(workers, [&] { ++batches; });
  std::vector<int> shown;
  constexpr int kValues = 20000;
  // The GUI thread delivers nothing while the worker posts: a blocking post would never return.
  auto worker = std::async(std::launch::async, [&] {
    for (int i = 1; i <= kValues; ++i) channel.Post({0, 0}, [&shown, i] { shown.push_back(i); });
  });
  const bool finished = worker.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!finished)
    (void)QTest::qWaitFor([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
  EXPECT_TRUE(finished) << "the worker waited for the GUI thread";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty() && shown.back() == kValues; }, 5000));
  QTest::qWait(2 * ReportChannel::kInterval.count());
  EXPECT_EQ(shown.back(), kValues) << "the last value is shown even with no report after it";
  EXPECT_LE(shown.size(), 2u) << "values that were replaced before their turn are never shown";
  EXPECT_EQ(batches, static_cast<int>(shown.size()));
}

TEST(ReportChannelTest, EveryOtherReportComesAfterTheValuesPostedBeforeIt) {
  WorkerRunner workers;
  ReportChannel channel(workers);
  std::vector<std::string> seen;
  std::atomic<bool> delivered{false};
  auto worker = std::async(std::launch::async, [&] {
    channel.Post({0, 0}, [&] { seen.push_back("status 1"); });
    channel.Post({1, 7}, [&] { seen.push_back("progress 7"); });
    channel.Send([&] { seen.push_back("sent"); });
    channel.Post({0, 0}, [&] { seen.push_back("status 2"); });
    // Waits for the GUI thread, which runs the values first.
    delivered = channel.Deliver([&] { seen.push_back("delivered"); });
  });
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  EXPECT_TRUE(delivered.load());
  EXPECT_EQ(seen, (std::vector<std::string>{"status 1", "progress 7", "sent", "status 2", "delivered"}));

  // Once the workers are shutting down nothing more is handed over, and the worker does not wait.
  workers.RequestShutdown();
  auto late = std::async(std::launch::async, [&] { return channel.Deliver([&] { seen.push_back("late"); }); });
  EXPECT_EQ(late.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(late.get());
  EXPECT_EQ(seen.back(), "delivered");
}

}  // namespace
}  // namespace sm::ui
