// carved_file_test.cpp --- writing carved documents: exact bytes, partial names, failures that leave nothing
// behind, and what counts in the totals.
#include "raw/carved_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/test_disks.h"
#include "raw/raw_scan.h"
#include "raw_fixture_disk.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

// Each test gets a fresh "out" folder inside the test environment and a 3 MiB disk of seeded noise
// read through a MemoryByteSource. Slice gives the bytes a carved file is expected to hold.
class CarvedFileTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  std::string out = env.File("out");
  // 3 << 20 is 3,145,728 bytes, which covers the largest case below: 8192 + 1,048,576 + 4097 =
  // 1,060,865.
  std::vector<uint8_t> disk = NoiseBytes(3 << 20, 1);
  // Declared after disk, so disk is already built when source is constructed from it (members
  // initialise in declaration order).
  MemoryByteSource source{disk};
  void SetUp() override { std::filesystem::create_directory(out); }
  // The disk bytes in [start, start + length); start + length must not pass the disk's size.
  std::vector<uint8_t> Slice(uint64_t start, uint64_t length) const {
    return {disk.begin() + long(start), disk.begin() + long(start + length)};
  }
};

// Files larger than this cannot be written by the process (as if the destination were full).
class FileSizeLimit {
 public:
  // Only the soft limit rlim_cur changes. The hard limit stays as it was, so the destructor can
  // put the saved limit back.
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of ending the process
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the saved limit when the scope ends, so writes after the block are not capped.
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

// The arguments are the source, the start offset, the length, a "truncated" flag, the path and an
// optional stop flag. Here the flag is false and there is no stop flag, so every case must come
// out Whole under exactly the given path.
TEST_F(CarvedFileTest, WritesExactlyTheDocumentsBytes) {
  struct Case {
    uint64_t start, length;
  };
  // Lengths that are not whole sectors, one sector, and more than one write chunk.
  const Case cases[] = {{512, 1}, {1024, 511}, {4096, 512}, {7 * 512, 100000}, {8192, (1 << 20) + 4097}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string path = out + "/f" + std::to_string(c.length);
    // nullptr means no stop flag is given.
    const CarvedFile file = WriteDocumentBytes(source, c.start, c.length, false, path, nullptr);
    EXPECT_EQ(file.outcome, CarveOutcome::Whole);
    EXPECT_EQ(file.path, path);
    EXPECT_EQ(file.bytes, c.length);
    EXPECT_EQ(ReadFileBytes(path), Slice(c.start, c.length));
  }
}

// A document marked truncated still gets all of its 3000 bytes. They go under the given name with
// ".partial" appended, and the plain name is never created.
TEST_F(CarvedFileTest, TruncatedDocumentsAndStoppedWritesArePartial) {
  const CarvedFile cut = WriteDocumentBytes(source, 512, 3000, true, out + "/DOC1.DOC", nullptr);
  EXPECT_EQ(cut.outcome, CarveOutcome::Partial);
  EXPECT_EQ(cut.path, out + "/DOC1.DOC.partial");
  EXPECT_EQ(ReadFileBytes(cut.path), Slice(512, 3000));
  EXPECT_FALSE(std::filesystem::exists(out + "/DOC1.DOC"));

  // The stop flag is already set before the call, so the 2 MiB write ends early. That gives
  // Partial and the ".partial" name even though the document itself is whole.
  std::atomic<bool> stop{true};
  const CarvedFile stopped = WriteDocumentBytes(source, 0, 2 << 20, false, out + "/ZIP2.ZIP", &stop);
  EXPECT_EQ(stopped.outcome, CarveOutcome::Partial);
  EXPECT_EQ(stopped.path, out + "/ZIP2.ZIP.partial");
  EXPECT_FALSE(std::filesystem::exists(out + "/ZIP2.ZIP"));
}

// A write that fails partway must leave the folder empty. Here 300,000 bytes meet a 100,000-byte
// limit, and neither the final name nor a ".partial" or ".writing" file may remain.
TEST_F(CarvedFileTest, AFailedWriteLeavesNothingBehind) {
  {
    FileSizeLimit limit(100000);  // the destination is full after 100,000 bytes
    const CarvedFile file = WriteDocumentBytes(source, 0, 300000, false, out + "/ZIP1.ZIP", nullptr);
    EXPECT_EQ(file.outcome, CarveOutcome::Failed);
    EXPECT_FALSE(file.error.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
  // A folder where the file should go: the file cannot take its name.
  std::filesystem::create_directory(out + "/XLS2.XLS");
  // A folder already holds the final name. The write fails, the folder must survive, and no
  // ".writing" file may be left beside it.
  const CarvedFile file = WriteDocumentBytes(source, 0, 3000, false, out + "/XLS2.XLS", nullptr);
  EXPECT_EQ(file.outcome, CarveOutcome::Failed);
  EXPECT_TRUE(std::filesystem::is_directory(out + "/XLS2.XLS"));
  EXPECT_FALSE(std::filesystem::exists(out + "/XLS2.XLS.writing"));
}

// A symbolic link at the final name points outside the output folder. The write must succeed and
// put a regular file at that name, and the link's target must keep its text.
TEST_F(CarvedFileTest, SymbolicLinkOfTheSameNameIsReplacedNotFollowed) {
  const std::string outside = env.File("outside.txt");
  sm::testing::WriteTreeFile(env.root(), "outside.txt", "keep me");
  ASSERT_EQ(::symlink(outside.c_str(), (out + "/DOC1.DOC").c_str()), 0);
  EXPECT_EQ(WriteDocumentBytes(source, 0, 5000, false, out + "/DOC1.DOC", nullptr).outcome, CarveOutcome::Whole);
  struct stat st {};
  // lstat looks at the name itself rather than following a link, so S_ISREG proves the link was
  // replaced.
  ASSERT_EQ(::lstat((out + "/DOC1.DOC").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(outside), Bytes("keep me"));
}

// Only files written whole count in the totals; partial files and failures are listed apart, by name.
TEST_F(CarvedFileTest, WriterCountsOnlyWholeFiles) {
  // The expected counts show Xls at index 1 and Zip at index 3. selected turns on only those two
  // of the seven types, so a Doc request writes nothing.
  RawScanSettings settings;
  settings.reader = &sm::testing::TestReader(0);
  settings.destination = out;
  settings.selected = {false, true, false, true, false, false, false};
  RecordingObserver observer;
  CarvedFileWriter writer(settings, &observer, nullptr);
  const DocumentKind xls{RawFileType::Xls}, docx{RawFileType::Zip, ZipFlavour::Docx};
  // An unselected type returns an empty optional, and its sequence number 1 appears in no file
  // name.
  EXPECT_FALSE(writer.WriteCarvedFile(source, {0, 1000, {RawFileType::Doc}, false}, 1));  // not selected
  EXPECT_EQ(writer.WriteCarvedFile(source, {0, 1000, xls, false}, 2)->outcome, CarveOutcome::Whole);
  // A truncated Xls is written as "XLS3.XLS.partial" and is not counted.
  EXPECT_EQ(writer.WriteCarvedFile(source, {0, 1000, xls, true}, 3)->outcome, CarveOutcome::Partial);
  EXPECT_EQ(writer.WriteCarvedFile(source, {0, 2000, docx, false}, 4)->outcome, CarveOutcome::Whole);
  {
    FileSizeLimit limit(1500);
    // The 1500-byte limit makes the 3000-byte docx fail, so DOCX5 is listed as failed and is not
    // counted.
    EXPECT_EQ(writer.WriteCarvedFile(source, {0, 3000, docx, false}, 5)->outcome, CarveOutcome::Failed);
  }
  // The whole docx counts under Zip, so each of index 1 (Xls) and index 3 (Zip) holds 1.
  EXPECT_EQ((writer.counts()), (std::array<uint64_t, kRawFileTypeCount>{0, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(writer.partialFiles(), std::vector<std::string>{out + "/XLS3.XLS.partial"});
  ASSERT_EQ(writer.failedFiles().size(), 1u);
  // A failed entry starts with the full path followed by ": ", and the error text comes after
  // that.
  EXPECT_EQ(writer.failedFiles()[0].rfind(out + "/DOCX5.DOCX: ", 0), 0u) << writer.failedFiles()[0];
  // Both selected types were written whole once each, so each has one total line.
  EXPECT_EQ(observer.totals,
            (std::vector<std::string>{"Total Excel File(s) Recovered :  1", "Total Zip File(s) Recovered :  1"}));
  // What is left on disk: nothing for Doc or the failed DOCX5, the two whole files, and the one
  // partial file.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DOCX4.DOCX", "XLS2.XLS", "XLS3.XLS.partial"}));
}

}  // namespace
}  // namespace sm::raw
