// raw_scan_test.cpp --- the scanning loop: names, totals, progress, the window fill and stopping.
#include "raw/raw_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "disk/sector_reader.h"
#include "fixtures/test_disks.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

class RawScanTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  std::string out = env.File("out");
  void SetUp() override {
    std::filesystem::create_directory(out);
    sm::testing::StoreBadSectorAnswer(BadSectorAnswer::Retry);  // every test disk's answer
  }
  RawScanSettings Settings(uint64_t start, uint64_t end, std::array<bool, 4> selected) {
    RawScanSettings s;
    s.startSector = start;
    s.endSector = end;
    s.destination = out;
    s.selected = selected;
    s.reader = &sm::testing::TestReader(0);
    return s;
  }
  std::vector<std::string> Written() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Two Word documents and a ZIP archive, the ZIP carried across a window boundary.
void PutTwoWordDocumentsAndAZip(const NumberedDisk& disk) {
  disk.Put(100, kOle2);
  disk.Put(130, kWordMarker, 17);
  disk.Put(300, kOle2);
  disk.Put(310, kWordMarker);
  disk.Put(790, kZipHeader);
  disk.Put(830, kZipEnd, 400);
}

TEST_F(RawScanTest, SequenceNumbersAreSharedByAllTypes) {
  NumberedDisk disk(env, 4000);
  PutTwoWordDocumentsAndAZip(disk);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(0, 4000, {false, false, false, true}), &observer, nullptr);
  EXPECT_EQ(Written(), std::vector<std::string>{"ZIP3.ZIP"});
  EXPECT_EQ(result.documentsDelimited, 3u);
  EXPECT_EQ((result.counts), (std::array<uint64_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(observer.totals, std::vector<std::string>{"Total Zip File(s) Recovered :  1"});
  // The ZIP spans sectors 790..830: 40 sectors, written as 60.
  const auto zip = ReadFileBytes(out + "/ZIP3.ZIP");
  ASSERT_EQ(zip.size(), 60u * kSectorBytes);
  EXPECT_EQ(SectorNumberAt(zip, 1), 791u);

  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  RecordingObserver all;
  RunRawScan(Settings(0, 4000, {true, true, true, true}), &all, nullptr);
  EXPECT_EQ(Written(), (std::vector<std::string>{"DOC1.DOC", "DOC2.DOC", "ZIP3.ZIP"}));
  EXPECT_EQ(all.totalsSetUps, 1);
  EXPECT_EQ(all.totals,
            (std::vector<std::string>{"Total Word File(s) Recovered :  2", "Total Excel File(s) Recovered :  0",
                                      "Total PowerPoint File(s) Recovered :  0", "Total Zip File(s) Recovered :  1"}));
  EXPECT_EQ(all.ended, 1);
}

TEST_F(RawScanTest, StatusAndProgressPerWindow) {
  NumberedDisk disk(env, 4000);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(100, 2500, {true, false, false, false}), &observer, nullptr);
  EXPECT_EQ(observer.statusTexts, (std::vector<std::string>{" Searching Sector :- 100", " Searching Sector :- 900",
                                                            " Searching Sector :- 1700"}));
  // 900 × 100 / 2500 = 36, then 68, then 2500 reached (the last window reads past the end).
  EXPECT_EQ(observer.progress, (std::vector<int>{36, 68, 100}));
  EXPECT_EQ(result.lastSectorRead, 2500u);
  EXPECT_EQ(observer.ended, 1);
}

// Stops the scan at its first progress report.
class StopAtFirstProgress : public RecordingObserver {
 public:
  std::atomic<bool> stop{false};
  void OnProgress(int percent) override {
    RecordingObserver::OnProgress(percent);
    stop = true;
  }
};

TEST_F(RawScanTest, ProgressOfARangeStartsWhereTheRangeStartsAndStopEndsTheScan) {
  const std::string image = env.File("big.img");
  sm::testing::CreateSparseImage(image, 2000000ull * kSectorBytes);
  env.UseDisks({image});
  StopAtFirstProgress observer;
  auto result = RunRawScan(Settings(1000000, 2000000, {true, true, true, true}), &observer, &observer.stop);
  EXPECT_EQ(observer.progress, std::vector<int>{50});
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.lastSectorRead, 1000800u);
  EXPECT_EQ(observer.ended, 0);
}

TEST_F(RawScanTest, StartAfterEndIsRefused) {
  NumberedDisk disk(env, 100);
  RecordingPresenter presenter;
  RecordingObserver observer;
  auto result = RunRawScan(Settings(50, 40, {true, true, true, true}), &observer, nullptr);
  EXPECT_TRUE(result.refused);
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].text, "Invalid Start Sector");
  EXPECT_EQ(presenter.shown()[0].caption, "Salvagemeister For Linux");
  EXPECT_TRUE(observer.statusTexts.empty());
}

class CountingPrompt : public BadSectorPrompt {
 public:
  BadSectorAnswer answer = BadSectorAnswer::Skip;
  int asked = 0;
  BadSectorAnswer AskBadSector() override {
    ++asked;
    return answer;
  }
};

TEST_F(RawScanTest, FailingWindowIsReadAgainInTwentySectorRequests) {
  NumberedDisk disk(env, 2400);
  PutTwoWordDocumentsAndAZip(disk);
  // One bad sector in the first window and a second window that cannot be read at all.
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "205,800-1599", 1);
  CountingPrompt prompt;
  sm::testing::SetTestBadSectorPrompt(&prompt);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(0, 2400, {true, true, true, true}), &observer, nullptr);
  sm::testing::SetTestBadSectorPrompt(nullptr);
  // One question per failing 20-sector request: 1 in the first window, 40 in the second, none for the large
  // reads; and 1 more while writing DOC1.DOC, which runs up to the next header (100..299) and so holds sector 205.
  EXPECT_EQ(prompt.asked, 42);
  // The ZIP's end record lies in the unreadable window, so the ZIP stays open; nothing of the first window is
  // found again in the second.
  EXPECT_EQ(Written(), (std::vector<std::string>{"DOC1.DOC", "DOC2.DOC"}));
  EXPECT_EQ(result.documentsDelimited, 2u);
}

TEST_F(RawScanTest, StoredDiskSize) {
  EXPECT_FALSE(StoredDiskSectors(0));
  RegistryStore().WriteValue("SV WINDOWS\\Size", "Disk1", "1048576");
  EXPECT_EQ(StoredDiskSectors(1), 2048u);
  RegistryStore().WriteValue("SV Windows\\Size", "Disk2", "12x");
  EXPECT_FALSE(StoredDiskSectors(2));
}

}  // namespace
}  // namespace sm::raw
