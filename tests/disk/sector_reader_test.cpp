// Tests of SectorReader and the bad-sector policy over memory, file and fault-injecting sources.
#include "disk/sector_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "partition/disk_context.h"

namespace sm {
namespace {

using testing::TestEnvironment;

// `sectors` sectors, sector s holding the byte (s + 1) throughout.
std::vector<uint8_t> NumberedBytes(uint64_t sectors = 64) {
  // Sector s is filled with the byte s + 1, cut to 8 bits, so sector 0 reads 1 and sector 63 reads
  // 64, but sector 255 reads 0 and sector 999 reads 232. A zero mark therefore means a zero-filled
  // sector only in images of fewer than 255 sectors.
  std::vector<uint8_t> bytes(sectors * kSectorSize);
  for (uint64_t s = 0; s < sectors; ++s)
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * kSectorSize), kSectorSize, static_cast<uint8_t>(s + 1));
  return bytes;
}

// The first byte of each sector of a buffer.
std::vector<int> SectorMarks(const std::vector<uint8_t>& buffer) {
  std::vector<int> marks;
  // Sampling one byte per sector is enough because NumberedBytes fills each sector with one value
  // and a skipped sector comes back as all zeros.
  for (size_t i = 0; i < buffer.size(); i += kSectorSize) marks.push_back(buffer[i]);
  return marks;
}

// Hands out the queued answers in order, then gives `otherwise` on every later call. `asked`
// counts every call, so tests can check how often the policy turned to the prompt.
class ScriptedPrompt : public BadSectorPrompt {
 public:
  explicit ScriptedPrompt(std::deque<BadSectorAnswer> answers = {}, BadSectorAnswer otherwise = BadSectorAnswer::Skip)
      : answers_(std::move(answers)), otherwise_(otherwise) {}
  BadSectorAnswer AskBadSector() override {
    ++asked;
    if (answers_.empty()) return otherwise_;
    BadSectorAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  int asked = 0;

 private:
  std::deque<BadSectorAnswer> answers_;
  BadSectorAnswer otherwise_;
};

// A source that fails chosen sectors on their first read only (a marginal sector that a retry gets).
class FlakySource : public SectorSource {
 public:
  FlakySource(std::vector<uint8_t> bytes, std::vector<uint64_t> flaky)
      : inner_(std::move(bytes)), flaky_(std::move(flaky)) {}
  // The inner memory read always fills the whole buffer first. Only the returned count is changed,
  // so the caller is told the flaky sector was not read.
  std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) override {
    auto got = inner_.Read(first, count, buffer);
    for (size_t i = 0; i < flaky_.size(); ++i) {
      // A single-sector read of a flaky sector fails once, returning 0, and succeeds on the next
      // single-sector read. `retried_` keeps one flag per entry of `flaky_`, by index.
      if (flaky_[i] >= first && flaky_[i] < first + count && count == 1 && !retried_[i]) {
        retried_[i] = true;
        return 0;
      }
      // A multi-sector read that covers a flaky sector stops there every time, not just the first
      // time. For example, Read(0, 8) with sector 5 flaky returns 5, so the reader must read
      // sector 5 on its own to get it.
      if (flaky_[i] >= first && flaky_[i] < first + count && count > 1) return static_cast<uint32_t>(flaky_[i] - first);
    }
    return got;
  }
  std::optional<uint64_t> SectorCount() override { return inner_.SectorCount(); }

 private:
  MemorySectorSource inner_;
  std::vector<uint64_t> flaky_;
  std::vector<bool> retried_ = std::vector<bool>(8, false);
};

TEST(SectorReaderTest, ReadsARunByAbsoluteSector) {
  auto disk = MakeDiskContext(std::make_unique<MemorySectorSource>(NumberedBytes()));
  std::vector<uint8_t> buffer(3 * kSectorSize, 0xEE);
  // Sectors are absolute: 10..12 give marks 11..13, and the 0xEE fill shows that every byte was
  // overwritten.
  EXPECT_TRUE(disk->reader().Read(10, 3, buffer.data()));
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(disk->reader().SkippedSectors(), 0u);
}

// Every answer, with faults planted through the fault source itself: Skip and Skip All give up only the bad
// sectors; Retry and Retry All read them once more; the "All" answers are never asked again.
TEST(SectorReaderTest, AnswersLoseOnlyTheUnreadableSectors) {
  struct Case {
    BadSectorAnswer answer;
    int askedAfterTwoRuns;
  };
  const Case cases[] = {{BadSectorAnswer::Retry, 2},
                        {BadSectorAnswer::Skip, 2},
                        {BadSectorAnswer::RetryAll, 1},
                        {BadSectorAnswer::SkipAll, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Each fault triple is {disk number, first sector, last sector}, both ends included, so
    // sectors 20 and 23 of disk 0 are unreadable on every read.
    auto disk = MakeDiskContext(std::make_unique<MemorySectorSource>(NumberedBytes()), {{0, 20, 20}, {0, 23, 23}});
    // With an empty queue, every ask gets the case's answer.
    ScriptedPrompt prompt({}, c.answer);
    disk->policy().SetPrompt(&prompt);
    // There are two runs, each over sectors 18..25, so the test can show what carries over: the
    // stored answer, the prompt count and the skip records.
    for (int run = 0; run < 2; ++run) {
      std::vector<uint8_t> buffer(8 * kSectorSize, 0xEE);
      const RunReport report = disk->reader().ReadRun(18, 8, buffer.data());
      EXPECT_EQ(report.unreadable, 2u);
      // Both faults are permanent, so even Retry ends with sectors 20 and 23 zero-filled. The 0xEE
      // fill is gone from them too.
      EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{19, 20, 0, 22, 23, 0, 25, 26}));
    }
    // Skip and Retry are expected to be asked once per run, two in all, even though each run meets
    // two bad sectors. The All answers are asked once and then kept.
    EXPECT_EQ(prompt.asked, c.askedAfterTwoRuns);
    EXPECT_EQ(disk->policy().Current(), c.answer);
    // Skipped sectors add up across runs: 2 per run times 2 runs gives 4.
    EXPECT_EQ(disk->reader().SkippedSectors(), 4u);
    const std::vector<SectorRange> ranges = disk->reader().SkippedRanges();
    ASSERT_EQ(ranges.size(), 4u);  // kept as met, run after run
    EXPECT_EQ(ranges[0].first, 20u);
    EXPECT_EQ(ranges[1].first, 23u);
    // Entry 2 is the second run's sector 20 again, so a repeated range is neither merged nor
    // dropped.
    EXPECT_EQ(ranges[2].first, 20u);
  }
}

TEST(SectorReaderTest, ARetryThatSucceedsLosesNothingAndASplitThatSucceedsAsksNothing) {
  // Sector 5 fails inside a run and once more on its own, then reads: Retry gets it.
  auto disk = MakeDiskContext(std::make_unique<FlakySource>(NumberedBytes(), std::vector<uint64_t>{5}));
  ScriptedPrompt prompt({BadSectorAnswer::Retry});
  disk->policy().SetPrompt(&prompt);
  std::vector<uint8_t> buffer(8 * kSectorSize, 0xEE);
  // The run read fails at sector 5. The pieces around it read without a prompt, and sector 5 on
  // its own fails once; the queued Retry then reads it, so Read reports the whole range as read.
  EXPECT_TRUE(disk->reader().Read(0, 8, buffer.data()));
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(disk->reader().SkippedSectors(), 0u);
}

TEST(SectorReaderTest, OneBadSectorInALargeRunCostsFewReads) {
  auto source = std::make_unique<MemorySectorSource>(NumberedBytes(2048));
  // A reference is kept before ownership moves into the disk context, so the request count can
  // still be read afterwards.
  MemorySectorSource& memory = *source;
  auto disk = MakeDiskContext(std::move(source), {{0, 1000, 1000}});
  // Storing SkipAll up front means no prompt is needed at all.
  disk->policy().Store(BadSectorAnswer::SkipAll);
  std::vector<uint8_t> buffer(2048 * kSectorSize);
  const RunReport report = disk->reader().ReadRun(0, 2048, buffer.data());
  EXPECT_EQ(report.unreadable, 1u);
  EXPECT_EQ(buffer[1000 * kSectorSize], 0);
  EXPECT_EQ(buffer[999 * kSectorSize], static_cast<uint8_t>(1000));
  EXPECT_EQ(buffer[1001 * kSectorSize], static_cast<uint8_t>(1002));
  // The run, then halves down to the one sector: about twice the depth of the split, not one read per sector.
  EXPECT_LE(memory.requests(), 2u + 2 * 11);
}

TEST(SectorReaderTest, TheEndOfTheDiskIsNotABadSector) {
  auto disk = MakeDiskContext(std::make_unique<MemorySectorSource>(NumberedBytes()));
  ScriptedPrompt prompt;
  disk->policy().SetPrompt(&prompt);
  std::vector<uint8_t> buffer(8 * kSectorSize, 0xEE);
  // The disk has 64 sectors, so 60..63 are read and the 4 sectors past the end are zero-filled and
  // counted as pastEnd, not as unreadable.
  RunReport report = disk->reader().ReadRun(60, 8, buffer.data());
  EXPECT_EQ(report.pastEnd, 4u);
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{61, 62, 63, 64, 0, 0, 0, 0}));
  // A read that starts exactly at the end reads nothing and returns false, again without asking
  // the prompt.
  EXPECT_FALSE(disk->reader().Read(64, 1, buffer.data()));
  EXPECT_EQ(prompt.asked, 0);
  EXPECT_EQ(disk->reader().SkippedSectors(), 0u);
}

TEST(SectorReaderTest, ADiskThatCannotBeOpenedReadsZerosAndAsksNothing) {
  TestEnvironment env;
  env.UseDisks({env.File("missing.img")});
  for (size_t number : {size_t{0}, size_t{3}}) {  // a path that does not exist; no such entry in the list
    auto disk = OpenDiskContext(number, DiskOpening{});
    ScriptedPrompt prompt;
    disk->policy().SetPrompt(&prompt);
    std::vector<uint8_t> buffer(kSectorSize, 0xEE);
    const RunReport report = disk->reader().ReadRun(0, 1, buffer.data());
    // The failure to open is reported in the run report, not through the bad-sector prompt, and
    // the buffer is zeroed.
    EXPECT_TRUE(report.cannotOpen);
    EXPECT_EQ(buffer, std::vector<uint8_t>(kSectorSize, 0));
    EXPECT_EQ(prompt.asked, 0);
  }
}

TEST(SectorReaderTest, FileSourceReadsTheImageAndTheFaultSetOfItsDiskOnly) {
  TestEnvironment env;
  const std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, 64 * kSectorSize);
  testing::WriteBytesAt(image, 0, NumberedBytes());
  // Disk 0 is other.img and disk 1 is the image, so the fault on disk 0 must not touch this read.
  env.UseDisks({env.File("other.img"), image});
  DiskOpening opening;
  opening.faults = {{0, 5, 5}, {1, 7, 9}};
  auto disk = OpenDiskContext(1, opening);
  disk->policy().Store(BadSectorAnswer::SkipAll);
  std::vector<uint8_t> buffer(12 * kSectorSize);
  // The triple {1, 7, 9} makes sectors 7, 8 and 9 unreadable (3 sectors). Sector 5 still reads,
  // with mark 6, because its fault is for disk 0.
  EXPECT_EQ(disk->reader().ReadRun(0, 12, buffer.data()).unreadable, 3u);
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 11, 12}));
  EXPECT_EQ(disk->reader().SectorCount(), 64u);
}

TEST(SectorReaderTest, FileSourceCountsWholeSectorsAndReadsUpToTheEnd) {
  TestEnvironment env;
  // The file is ten whole sectors plus 100 bytes. Only whole sectors count toward SectorCount.
  testing::CreateSparseImage(env.File("disk.img"), 10 * kSectorSize + 100);
  testing::WriteBytesAt(env.File("disk.img"), 9 * kSectorSize, {0xAB});
  FileSectorSource source(env.File("disk.img"));
  EXPECT_EQ(source.SectorCount(), 10u);
  std::vector<uint8_t> buffer(2 * kSectorSize);
  EXPECT_EQ(source.Read(9, 1, buffer.data()), 1u);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(source.Read(9, 2, buffer.data()), 1u);  // the part sector after the last whole one is not read
  FileSectorSource missing(env.File("missing.img"));
  EXPECT_EQ(missing.SectorCount(), std::nullopt);
  EXPECT_EQ(missing.Read(0, 1, buffer.data()), std::nullopt);
}

TEST(SectorReaderTest, FileSourceCopiesInTheKernelOnlyWhatHasNoFaultySector) {
  TestEnvironment env;
  const std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, 64 * kSectorSize);
  testing::WriteBytesAt(image, 0, NumberedBytes());
  // The argument order, as the expected file shows, is first sector, byte length, target
  // descriptor and offset in the target. The fault covers sectors 10..12.
  FaultInjectingSource source(std::make_unique<FileSectorSource>(image), {{0, 10, 12}});
  const std::string copy = env.File("copy");
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // Sector 2 (bytes of 3) and the first 100 bytes of sector 3 (bytes of 4) go to offset 0.
  EXPECT_TRUE(source.CopyToFile(2, kSectorSize + 100, fd, 0));             // part of a sector at the end
  EXPECT_TRUE(source.CopyToFile(13, kSectorSize, fd, kSectorSize + 100));  // just after the faults
  EXPECT_FALSE(source.CopyToFile(8, 4 * kSectorSize, fd, 4096)) << "sector 10 is faulty";
  EXPECT_FALSE(source.CopyToFile(12, 1, fd, 4096)) << "so is sector 12";
  // A zero-length copy is refused.
  EXPECT_FALSE(source.CopyToFile(0, 0, fd, 4096));
  ::close(fd);
  // What a failed copy wrote is the caller's to write again; here it goes to a file of its own.
  const int rest = ::open(env.File("rest").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_FALSE(source.CopyToFile(63, 2 * kSectorSize, rest, 0)) << "the image ends after sector 63";
  ::close(rest);
  std::vector<uint8_t> expected(kSectorSize, 3);
  expected.insert(expected.end(), 100, 4);
  expected.insert(expected.end(), kSectorSize, 14);
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), expected);
  MemorySectorSource memory(NumberedBytes());
  // The memory source refuses every copy, whatever descriptor it is given.
  EXPECT_FALSE(memory.CopyToFile(0, kSectorSize, 1, 0)) << "memory has nothing for the kernel to copy";
}

// Two disks read at once by two threads share nothing: not the answers, not the faults, not the stop request.
TEST(DiskContextTest, TwoContextsOnTwoDisksWorkAtOnce) {
  auto first = MakeDiskContext(std::make_unique<MemorySectorSource>(NumberedBytes(256)), {{0, 100, 100}});
  auto second = MakeDiskContext(std::make_unique<MemorySectorSource>(std::vector<uint8_t>(256 * kSectorSize, 0x77)));
  // The first context skips its one bad sector, sector 100, on its own. The second context has a
  // stop requested, which must not reach the first.
  first->policy().Store(BadSectorAnswer::SkipAll);
  second->stop().Request();
  std::vector<uint8_t> a(256 * kSectorSize), b(256 * kSectorSize);
  uint32_t unreadableA = 0, unreadableB = 0;
  // Each thread writes only its own counter and buffer. Both are read only after the joins below.
  std::thread ta([&] {
    for (int i = 0; i < 200; ++i) unreadableA = first->reader().ReadRun(0, 256, a.data()).unreadable;
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) unreadableB = second->reader().ReadRun(0, 256, b.data()).unreadable;
  });
  ta.join();
  tb.join();
  EXPECT_EQ(unreadableA, 1u);
  EXPECT_EQ(unreadableB, 0u);
  EXPECT_EQ(a[100 * kSectorSize], 0);
  EXPECT_EQ(a[101 * kSectorSize], 102);
  // The second context is still read in full even with its stop requested.
  EXPECT_EQ(b, std::vector<uint8_t>(256 * kSectorSize, 0x77));
  // The second context's policy was never given an answer, so it still reports Retry: the first
  // context's SkipAll did not reach it.
  EXPECT_EQ(second->policy().Current(), BadSectorAnswer::Retry);
  EXPECT_FALSE(first->stop().Requested());
}

TEST(FaultInjectingSourceTest, AReadStopsAtItsFirstFaultySector) {
  // The faults are listed out of order. A read stops at the lowest faulty sector it covers,
  // whatever its place in the list.
  FaultInjectingSource source(std::make_unique<MemorySectorSource>(NumberedBytes()), {{0, 30, 31}, {0, 10, 12}});
  std::vector<uint8_t> buffer(32 * kSectorSize);
  // Sectors 0..15 stop at sector 10, so 10 sectors are read. Sectors 11..14 start inside the
  // fault, so 0 are read.
  EXPECT_EQ(source.Read(0, 16, buffer.data()), 10u);
  EXPECT_EQ(source.Read(11, 4, buffer.data()), 0u);
  // Sectors 13..28 miss both faults, so all 16 are read. Sectors 13..30 stop at sector 30, so 17
  // are read.
  EXPECT_EQ(source.Read(13, 16, buffer.data()), 16u);
  EXPECT_EQ(source.Read(13, 18, buffer.data()), 17u);
}

}  // namespace
}  // namespace sm
