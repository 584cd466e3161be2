// carved_file_test.cpp --- re-typing, the L + r sector rule, the 5 MiB cap and where files land.
#include "raw/carved_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "disk/sector_reader.h"
#include "fixtures/test_disks.h"
#include "raw/raw_scan.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

TEST(RetypeFromLeadingBytes, FixedOffsetStrings) {
  std::vector<uint8_t> powerPoint = Utf16("PowerPoint Document");
  powerPoint.pop_back();
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> put;
    uint8_t type, expected;
  };
  const Case cases[] = {
      {"nothing: type kept", {}, 3, 3},
      {"Excel 5.0 at 2080", {{2080, Bytes("Microsoft Excel 5.0")}}, 0, 1},
      {"Excel 5.0 one byte off", {{2081, Bytes("Microsoft Excel 5.0")}}, 0, 0},
      {"Microsoft Excel at 4768", {{4768, Bytes("Microsoft Excel")}}, 3, 1},
      {"PowerPoint Document at 1152", {{1152, powerPoint}}, 3, 2},
      {"Excel wins over PowerPoint", {{1152, powerPoint}, {4768, Bytes("Microsoft Excel")}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> leading(kRetypeBytes, 0);
    for (const auto& [at, bytes] : c.put) std::copy(bytes.begin(), bytes.end(), leading.begin() + long(at));
    EXPECT_EQ(RetypeFromLeadingBytes(leading, c.type), c.expected);
  }
}

class CarvedFileTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  NumberedDisk disk{env, 12000};
  std::string out = env.File("out");
  void SetUp() override {
    std::filesystem::create_directory(out);
    sm::testing::StoreBadSectorAnswer(BadSectorAnswer::Retry);  // every test disk's answer
  }
};

TEST_F(CarvedFileTest, RefineOleTypeReadsTheDocumentsStartAndRefusesNonsense) {
  disk.Put(400, Bytes("Microsoft Excel 5.0"), 2080 - 1024);  // byte 2080 of a document starting at 398
  EXPECT_EQ(RefineOleType(&sm::testing::TestReader(0), 0, 398, 450), 1);
  EXPECT_EQ(RefineOleType(&sm::testing::TestReader(0), 0, 399, 450), 0);
  EXPECT_FALSE(RefineOleType(&sm::testing::TestReader(0), 0, 451, 450));
  EXPECT_FALSE(RefineOleType(&sm::testing::TestReader(0), 7, 398, 450));
  EXPECT_EQ(RefineOleType(&sm::testing::TestReader(0), 6, 398, 450), 1);
}

TEST_F(CarvedFileTest, FileHoldsLengthPlusRemainderSectors) {
  struct Case {
    uint64_t length, sectorsWritten;
  };
  const Case cases[] = {{0, 20}, {5, 20}, {20, 20}, {21, 22}, {40, 60}, {45, 50}, {59, 78}};
  const uint64_t start = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string path = out + "/doc" + std::to_string(c.length);
    auto file = WriteDocumentSectors(&sm::testing::TestReader(0), start, start + c.length, true, path, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->complete);
    const auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), c.sectorsWritten * kSectorBytes);
    EXPECT_EQ(file->bytes, bytes.size());
    for (size_t i = 0; i < c.sectorsWritten; ++i) ASSERT_EQ(SectorNumberAt(bytes, i), start + i) << i;
  }
}

TEST_F(CarvedFileTest, WordDocumentsAreCutAtFiveMegabytesZipArchivesAreNot) {
  RawScanSettings settings;
  settings.reader = &sm::testing::TestReader(0);
  settings.destination = out;
  settings.selected = {true, true, true, true};
  CarvedFileWriter writer(settings, nullptr, nullptr);
  ASSERT_TRUE(writer.WriteCarvedFile(100, 11100, 0, 7));
  ASSERT_TRUE(writer.WriteCarvedFile(100, 11100, 3, 8));
  EXPECT_EQ(std::filesystem::file_size(out + "/DOC7.DOC"), 5253120u);
  EXPECT_EQ(std::filesystem::file_size(out + "/ZIP8.ZIP"), (11000u + 20u) * kSectorBytes);
  const auto zip = ReadFileBytes(out + "/ZIP8.ZIP");
  EXPECT_EQ(SectorNumberAt(zip, 11019), 11119u);
  EXPECT_EQ((writer.counts()), (std::array<uint64_t, 4>{1, 0, 0, 1}));
}

TEST_F(CarvedFileTest, UnselectedTypesAndUncreatableFilesAreNotCounted) {
  RawScanSettings settings;
  settings.reader = &sm::testing::TestReader(0);
  settings.destination = out;
  settings.selected = {false, true, false, false};
  RecordingObserver observer;
  CarvedFileWriter writer(settings, &observer, nullptr);
  EXPECT_FALSE(writer.WriteCarvedFile(100, 130, 0, 1));
  std::filesystem::create_directory(out + "/XLS2.XLS");  // a folder where the file should go
  EXPECT_FALSE(writer.WriteCarvedFile(100, 130, 1, 2));
  EXPECT_TRUE(writer.WriteCarvedFile(100, 130, 1, 3));
  EXPECT_EQ((writer.counts()), (std::array<uint64_t, 4>{0, 1, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(out + "/DOC1.DOC"));
  EXPECT_EQ(observer.totals, std::vector<std::string>{"Total Excel File(s) Recovered :  1"});
}

TEST_F(CarvedFileTest, UnreadableSectorsAreWrittenAsZeros) {
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "1005-1006", 1);
  // Retry reads the two bad sectors once more, Skip gives them up: either way only they are lost, as zeros,
  // never the bytes of the chunk before, and the good sectors of their chunk are kept.
  for (BadSectorAnswer answer : {BadSectorAnswer::RetryAll, BadSectorAnswer::SkipAll}) {
    sm::testing::StoreBadSectorAnswer(answer);
    auto file = WriteDocumentSectors(&sm::testing::TestReader(0), 980, 1030, true, out + "/f", nullptr);
    ASSERT_TRUE(file);
    const auto bytes = ReadFileBytes(out + "/f");
    ASSERT_EQ(bytes.size(), 60u * kSectorBytes);
    EXPECT_EQ(SectorNumberAt(bytes, 19), 999u);
    EXPECT_EQ(SectorNumberAt(bytes, 24), 1004u);
    EXPECT_EQ(SectorNumberAt(bytes, 25), 0u);
    EXPECT_EQ(SectorNumberAt(bytes, 26), 0u);
    EXPECT_EQ(SectorNumberAt(bytes, 27), 1007u);
    EXPECT_EQ(SectorNumberAt(bytes, 40), 1020u);
  }
}

TEST_F(CarvedFileTest, SymbolicLinkOfTheSameNameIsReplacedNotFollowed) {
  const std::string outside = env.File("outside.txt");
  sm::testing::WriteTreeFile(env.root(), "outside.txt", "keep me");
  ASSERT_EQ(::symlink(outside.c_str(), (out + "/DOC1.DOC").c_str()), 0);
  ASSERT_TRUE(WriteDocumentSectors(&sm::testing::TestReader(0), 100, 110, true, out + "/DOC1.DOC", nullptr));
  struct stat st {};
  ASSERT_EQ(::lstat((out + "/DOC1.DOC").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(outside), Bytes("keep me"));
}

TEST_F(CarvedFileTest, StopBetweenChunksLeavesAPartialFile) {
  std::atomic<bool> stop{true};
  auto file = WriteDocumentSectors(&sm::testing::TestReader(0), 100, 200, false, out + "/z", &stop);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->complete);
  EXPECT_EQ(std::filesystem::file_size(out + "/z"), 20u * kSectorBytes);
}

}  // namespace
}  // namespace sm::raw
