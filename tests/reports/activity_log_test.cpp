// Tests of the activity log: the start-up header, the time stamp, the size limit and concurrent writers.
#include "reports/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm::reports {
namespace {

// Reads in binary mode so each "\r\n" pair arrives unchanged; a file that cannot be opened reads
// as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fills only the fields the time stamp uses and never calls mktime, so nothing derives the weekday
// and it must be passed in. For example, 2007-01-03 gives tm_year 107, tm_mon 0, tm_mday 3 and
// tm_wday 3.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int weekday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_wday = weekday;
  return t;
}

class ActivityLogTest : public ::testing::Test {
 protected:
  // Every append in a test goes to this fixture's file; clearing the path afterwards keeps a later
  // test from writing here.
  void SetUp() override { SetLogFilePath(log_); }
  void TearDown() override { SetLogFilePath(""); }
  sm::testing::TestEnvironment env_;
  // Declared after env_, so env_ is already built when its File() runs here.
  std::string log_ = env_.File("ActivityLog.txt");
};

TEST(LogTimeStampTest, HourWithoutLeadingZeroAndNamesWithTheirPunctuation) {
  const std::pair<std::tm, const char*> cases[] = {
      {LocalTime(2007, 1, 3, 20, 9, 3), "20:09 - Wednesday, January 03, 2007"},
      {LocalTime(2006, 3, 7, 9, 5, 2), "9:05 - Tuesday, March 07, 2006"},
      {LocalTime(2024, 12, 29, 0, 0, 0), "0:00 - Sunday, December 29, 2024"},
      {LocalTime(2023, 9, 30, 23, 59, 6), "23:59 - Saturday, September 30, 2023"},
  };
  // The hour has no leading zero ("9:05", "0:00"), while the minute and the day of the month
  // always take two digits ("January 03").
  for (const auto& [local, expected] : cases) EXPECT_EQ(FormatLogTimeStamp(local), expected);
}

TEST_F(ActivityLogTest, TwoStartsGiveTwoHeadersEachOnANewLineAndNoTrailingBreak) {
  const std::tm first = LocalTime(2007, 1, 3, 20, 9, 3);
  const std::tm second = LocalTime(2007, 1, 4, 9, 5, 4);
  for (const std::tm& t : {first, second}) {
    // Each header piece is appended separately, as at start-up. The header opens with its own line
    // break, so the second start begins on a new line and the file never ends with a break.
    for (const std::string& piece : StartupHeaderPieces(t)) ASSERT_TRUE(AppendToLog(piece));
  }
  const std::string header =
      "\r\n-----------------------Start--------------------------\r\nSalvagemeister For Linux\r\nVersion 11.06.07\r\n";
  EXPECT_EQ(ReadText(log_),
            header + "20:09 - Wednesday, January 03, 2007" + header + "9:05 - Thursday, January 04, 2007");
}

TEST_F(ActivityLogTest, FirstRunCreatesTheFileStartingWithALineBreak) {
  ASSERT_FALSE(std::filesystem::exists(log_));
  WriteStartupHeader(std::time(nullptr));
  const std::string text = ReadText(log_);
  // Asserted first so that substr and back() cannot run on an empty file.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  EXPECT_NE(text.back(), '\n');
}

TEST_F(ActivityLogTest, LogAtTheLimitIsAppendedToAndOneByteMoreIsRestarted) {
  const std::string piece = "\r\nNo of Files Found : ";
  for (uint64_t size : {kLogSizeLimit, kLogSizeLimit + 1}) {
    SCOPED_TRACE(size);
    // A sparse file reaches the size without that many bytes being written.
    sm::testing::CreateSparseImage(log_, size);
    ASSERT_TRUE(AppendToLog(piece));
    if (size == kLogSizeLimit) {
      // At exactly the limit the piece is appended, giving kLogSizeLimit + 22 bytes for this
      // piece.
      EXPECT_EQ(std::filesystem::file_size(log_), kLogSizeLimit + piece.size());
    } else {
      // One byte over the limit, the old contents are dropped and the file holds only the new
      // piece.
      EXPECT_EQ(ReadText(log_), piece);
    }
  }
}

TEST_F(ActivityLogTest, NoPathOrAnUnwritablePlaceLosesThePieceQuietly) {
  SetLogFilePath("");
  EXPECT_FALSE(AppendToLog("lost"));
  SetLogFilePath(env_.File("no/such/folder/ActivityLog.txt"));
  EXPECT_FALSE(AppendToLog("lost"));
  // Neither failed append fell back to the fixture's own log file.
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(ActivityLogTest, DefaultPathIsTheInstallFoldersLogOrEmpty) {
  // With no install folder recorded there is no default log.
  EXPECT_EQ(DefaultLogFilePath(), "");
  ASSERT_TRUE(RegistryStore().WriteValue(kInstallKey, kInstallValue, env_.root()));
  EXPECT_EQ(DefaultLogFilePath(), env_.root() + "/ActivityLog.txt");
}

// A system-wide install folder is read-only for the user: the log then goes to the user's state folder, and
// nothing is written into the install folder.
TEST_F(ActivityLogTest, TheLogStaysInAWritableInstallFolderElseGoesToTheUserStateFolder) {
  const std::string stateLog = env_.File("state") + "/salvagemeister/ActivityLog.txt";
  const std::string writable = env_.File("install");
  std::filesystem::create_directories(writable);
  const std::string readOnly = env_.ReadOnlyFolder("system-install");
  const struct {
    std::string installFolder;
    std::string log;
  } cases[] = {
      {writable, writable + "/ActivityLog.txt"},
      {readOnly, stateLog},
      {env_.File("missing"), stateLog},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installFolder);
    EXPECT_EQ(LogFilePathFor(c.installFolder), c.log);
    SetLogFilePath(LogFilePathFor(c.installFolder));
    // Every case must take the piece, whichever folder it ends up in.
    EXPECT_TRUE(AppendToLog("\r\npiece"));
  }
  EXPECT_EQ(ReadText(writable + "/ActivityLog.txt"), "\r\npiece");
  // The read-only folder and the missing folder both sent their piece to the state log, so it
  // holds two.
  EXPECT_EQ(ReadText(stateLog), "\r\npiece\r\npiece");
  EXPECT_FALSE(std::filesystem::exists(readOnly + "/ActivityLog.txt"));

  ASSERT_TRUE(RegistryStore().WriteValue(kInstallKey, kInstallValue, readOnly));
  // The default path applies the same rule to the folder recorded in the registry.
  EXPECT_EQ(DefaultLogFilePath(), stateLog);
}

// Workers append their pieces while the log crosses the size limit; every piece after the last restart is
// whole and in its writer's order.
TEST_F(ActivityLogTest, ConcurrentWritersNeverInterleaveOrLosePieces) {
  constexpr int kThreads = 4;
  constexpr int kPieces = 1000;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // Each worker tags its pieces with its number and a rising index, so order and loss can be
    // checked per writer.
    workers.emplace_back([t] {
      for (int i = 0; i < kPieces; ++i) AppendToLog("\r\n<" + std::to_string(t) + ":" + std::to_string(i) + ">");
    });
  }
  // All workers are joined before the file is read, so it is complete.
  for (auto& w : workers) w.join();
  const std::string text = ReadText(log_);
  std::set<std::string> seen;
  std::vector<int> last(kThreads, -1);
  size_t pos = 0;
  while (pos < text.size()) {
    // Every piece must begin exactly where the previous one ended; a piece split by another writer
    // fails this match.
    ASSERT_EQ(text.compare(pos, 3, "\r\n<"), 0) << "at " << pos;
    const size_t end = text.find('>', pos);
    ASSERT_NE(end, std::string::npos);
    const std::string piece = text.substr(pos + 3, end - pos - 3);
    const int t = std::stoi(piece.substr(0, piece.find(':')));
    const int i = std::stoi(piece.substr(piece.find(':') + 1));
    // last starts at -1, so each writer's first index, 0, passes; any later index must exceed the
    // one seen before it.
    EXPECT_GT(i, last[t]);
    last[t] = i;
    seen.insert(piece);
    pos = end + 1;
  }
  // The set of distinct tags must reach 4 × 1000 = 4000, so no piece was lost.
  EXPECT_EQ(seen.size(), size_t{kThreads * kPieces});
}

}  // namespace
}  // namespace sm::reports
