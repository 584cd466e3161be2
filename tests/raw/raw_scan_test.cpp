// raw_scan_test.cpp --- the scanning loop: names, totals, progress, the window fill, truncation at the range end
// and stopping.
#include "raw/raw_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "disk/sector_reader.h"
#include "fixtures/test_disks.h"
#include "raw_fixture_disk.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

using Selection = std::array<bool, kRawFileTypeCount>;
constexpr Selection kAll = {true, true, true, true, true, true, true};

class RawScanTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  std::string out = env.File("out");
  void SetUp() override {
    std::filesystem::create_directory(out);
    sm::testing::StoreBadSectorAnswer(BadSectorAnswer::Retry);  // every test disk's answer
  }
  RawScanSettings Settings(uint64_t start, uint64_t end, Selection selected) {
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

// Two Word documents and a PNG that runs across a window boundary.
struct Placed {
  std::vector<uint8_t> word1 = SmallWordDocument(4096, 1), word2 = SmallWordDocument(8192, 2);
  std::vector<uint8_t> png = BuildPng(60, 60, 3);
  explicit Placed(const NumberedDisk& disk) {
    disk.Put(100, word1);
    disk.Put(300, word2);
    disk.Put(790, png);
  }
};

TEST_F(RawScanTest, SequenceNumbersAreSharedByAllTypes) {
  NumberedDisk disk(env, 4000);
  Placed placed(disk);
  RecordingObserver observer;
  Selection pngOnly{};
  pngOnly[static_cast<size_t>(RawFileType::Png)] = true;
  auto result = RunRawScan(Settings(0, 4000, pngOnly), &observer, nullptr);
  EXPECT_EQ(Written(), std::vector<std::string>{"PNG3.PNG"});
  EXPECT_EQ(result.documentsDelimited, 3u);
  EXPECT_EQ(result.counts[static_cast<size_t>(RawFileType::Png)], 1u);
  EXPECT_EQ(observer.totals, std::vector<std::string>{"Total PNG File(s) Recovered :  1"});
  EXPECT_EQ(ReadFileBytes(out + "/PNG3.PNG"), placed.png);

  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  RecordingObserver all;
  RunRawScan(Settings(0, 4000, kAll), &all, nullptr);
  EXPECT_EQ(Written(), (std::vector<std::string>{"DOC1.DOC", "DOC2.DOC", "PNG3.PNG"}));
  EXPECT_EQ(ReadFileBytes(out + "/DOC2.DOC"), placed.word2);
  EXPECT_EQ(all.totalsSetUps, 1);
  EXPECT_EQ(all.totals,
            (std::vector<std::string>{"Total Word File(s) Recovered :  2", "Total Excel File(s) Recovered :  0",
                                      "Total PowerPoint File(s) Recovered :  0", "Total Zip File(s) Recovered :  0",
                                      "Total JPEG File(s) Recovered :  0", "Total PNG File(s) Recovered :  1",
                                      "Total PDF File(s) Recovered :  0"}));
  EXPECT_EQ(all.ended, 1);
}

TEST_F(RawScanTest, StatusAndProgressPerWindow) {
  NumberedDisk disk(env, 4000);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(100, 2500, kAll), &observer, nullptr);
  EXPECT_EQ(observer.statusTexts, (std::vector<std::string>{" Searching Sector :- 100", " Searching Sector :- 900",
                                                            " Searching Sector :- 1700"}));
  // 900 × 100 / 2500 = 36, then 68, then 2500 reached (the last window reads past the end).
  EXPECT_EQ(observer.progress, (std::vector<int>{36, 68, 100}));
  EXPECT_EQ(result.lastSectorRead, 2500u);
  EXPECT_EQ(observer.ended, 1);
}

// A document that ends beyond its window: the next window begins where it ends.
TEST_F(RawScanTest, TheWindowAfterALongDocumentBeginsAtItsEnd) {
  NumberedDisk disk(env, 4000);
  const auto word = SmallWordDocument(1000 * 512);
  disk.Put(10, word);
  RecordingObserver observer;
  RunRawScan(Settings(0, 4000, kAll), &observer, nullptr);
  std::vector<std::string> expected = {" Searching Sector :- 0"};
  for (uint64_t s = 10 + word.size() / 512; s < 4000; s += 800)
    expected.push_back(" Searching Sector :- " + std::to_string(s));
  EXPECT_EQ(observer.statusTexts, expected);
  EXPECT_EQ(ReadFileBytes(out + "/DOC1.DOC"), word);
}

// The scan reads ahead in stretches of a few MiB: a picture across the boundary of two of them, one just after
// that boundary in the same window, and a document longer than all it keeps ahead are written whole, and the
// windows after them begin where they end.
TEST_F(RawScanTest, DocumentsAcrossAndBeyondTheStretchReadAheadAreWhole) {
  const uint64_t pngAt = kScanChunkSectors - 8, nextPngAt = kScanChunkSectors + 100, wordAt = kScanChunkSectors + 1000;
  const auto png = BuildPng(60, 60, 4), nextPng = BuildPng(30, 30, 5);
  const auto word = SmallWordDocument((kScanChunks + 1) * kScanChunkSectors * kSectorBytes, 3);
  auto endOf = [](uint64_t at, const std::vector<uint8_t>& doc) { return at + (doc.size() + 511) / 512; };
  const uint64_t sectors = endOf(wordAt, word) + 2000;
  ASSERT_GT(endOf(pngAt, png), kScanChunkSectors);
  ASSERT_EQ(pngAt / kWindowSectors, nextPngAt / kWindowSectors);  // one window holds both pictures
  NumberedDisk disk(env, sectors);
  disk.Put(pngAt, png);
  disk.Put(nextPngAt, nextPng);
  disk.Put(wordAt, word);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(0, sectors, kAll), &observer, nullptr);
  EXPECT_EQ(Written(), (std::vector<std::string>{"DOC3.DOC", "PNG1.PNG", "PNG2.PNG"}));
  EXPECT_EQ(ReadFileBytes(out + "/PNG1.PNG"), png);
  EXPECT_EQ(ReadFileBytes(out + "/PNG2.PNG"), nextPng);
  EXPECT_EQ(ReadFileBytes(out + "/DOC3.DOC"), word);
  // A window holding a document's start is followed by the one at the document's end when that lies further.
  std::vector<std::string> expected;
  uint64_t current = 0;
  while (current < sectors) {
    expected.push_back(" Searching Sector :- " + std::to_string(current));
    uint64_t next = current + kWindowSectors;
    for (auto [at, doc] : {std::pair{pngAt, &png}, std::pair{nextPngAt, &nextPng}, std::pair{wordAt, &word}})
      if (at >= current && at < current + kWindowSectors) next = std::max(next, endOf(at, *doc));
    current = next;
  }
  EXPECT_EQ(observer.statusTexts, expected);
  EXPECT_EQ(result.lastSectorRead, current);
}

// The range ends inside a document: it is written as far as the range goes, as a partial file, not counted.
TEST_F(RawScanTest, ADocumentCutByTheRangeEndIsPartial) {
  NumberedDisk disk(env, 4000);
  Placed placed(disk);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(0, 305, kAll), &observer, nullptr);
  EXPECT_EQ(Written(), (std::vector<std::string>{"DOC1.DOC", "DOC2.DOC.partial"}));
  EXPECT_EQ(result.counts[0], 1u);
  EXPECT_EQ(result.partialFiles, std::vector<std::string>{out + "/DOC2.DOC.partial"});
  const auto partial = ReadFileBytes(out + "/DOC2.DOC.partial");
  EXPECT_EQ(partial, std::vector<uint8_t>(placed.word2.begin(), placed.word2.begin() + 5 * 512));
  ASSERT_EQ(observer.files.size(), 2u);
  EXPECT_EQ(observer.files[1].outcome, CarveOutcome::Partial);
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
  auto result = RunRawScan(Settings(1000000, 2000000, kAll), &observer, &observer.stop);
  EXPECT_EQ(observer.progress, std::vector<int>{50});
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.lastSectorRead, 1000800u);
  EXPECT_EQ(observer.ended, 0);
}

TEST_F(RawScanTest, StartAfterEndIsRefused) {
  NumberedDisk disk(env, 100);
  RecordingPresenter presenter;
  RecordingObserver observer;
  auto result = RunRawScan(Settings(50, 40, kAll), &observer, nullptr);
  EXPECT_TRUE(result.refused);
  EXPECT_TRUE(presenter.shown().empty());  // saying so is the caller's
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
  Placed placed(disk);
  // One bad sector in the first window (inside no document) and a second window that cannot be read at all.
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "205,800-1599", 1);
  CountingPrompt prompt;
  sm::testing::SetTestBadSectorPrompt(&prompt);
  RecordingObserver observer;
  auto result = RunRawScan(Settings(0, 2400, kAll), &observer, nullptr);
  sm::testing::SetTestBadSectorPrompt(nullptr);
  // The PNG begins in the first window and runs into the unreadable one: measuring it reads the blocks around
  // it (one question per failing 20-sector request, the first window's sector 205 among them) and finds its
  // chunks cut. Nothing of the first window is found again in the second.
  EXPECT_GE(prompt.asked, 41);
  EXPECT_EQ(Written(), (std::vector<std::string>{"DOC1.DOC", "DOC2.DOC", "PNG3.PNG.partial"}));
  EXPECT_EQ(result.documentsDelimited, 3u);
  EXPECT_EQ(ReadFileBytes(out + "/DOC1.DOC"), placed.word1);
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
