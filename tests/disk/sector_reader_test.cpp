// Tests of ReadSectors and the bad-sector policy, against real failed reads of the platform layer.
#include "disk/sector_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"

namespace sm {
namespace {

using testing::ScriptedBadSectorPrompt;
using testing::TestEnvironment;

// A 64-sector image whose sector s holds the byte (s + 1) throughout.
std::string MakeNumberedImage(const TestEnvironment& env, uint64_t sectors = 64) {
  std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, sectors * 512);
  for (uint64_t s = 0; s < sectors; ++s)
    testing::WriteBytesAt(image, s * 512, std::vector<uint8_t>(512, static_cast<uint8_t>(s + 1)));
  return image;
}

// The first byte of each sector of a buffer, 0xEE marking bytes the read left as they were.
std::vector<int> SectorMarks(const std::vector<uint8_t>& buffer) {
  std::vector<int> marks;
  for (size_t i = 0; i < buffer.size(); i += 512) marks.push_back(buffer[i]);
  return marks;
}

class SectorReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.UseDisks({MakeNumberedImage(env_)});
    SetPlatformFamily('N');
  }
  void FailSectors(const char* spec) { ::setenv("SALVAGEMEISTER_FAIL_SECTORS", spec, 1); }

  TestEnvironment env_;
};

TEST_F(SectorReaderTest, ReadsARunByAbsoluteSector) {
  std::vector<uint8_t> buffer(3 * 512, 0xEE);
  EXPECT_TRUE(ReadSectors(DevicePathTable[0], 10, 3, buffer.data()));
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{11, 12, 13}));
}

TEST_F(SectorReaderTest, RetryRereadsSectorBySectorAndLeavesTheBadOneAlone) {
  FailSectors("13");  // the fourth sector of the run 10..17
  ScriptedBadSectorPrompt prompt({BadSectorAnswer::Retry});
  std::vector<uint8_t> buffer(8 * 512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 10, 8, buffer.data()));
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{11, 12, 13, 0xEE, 15, 16, 17, 18}));
  // Retry is not an "All" answer: the next failed run asks again.
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 12, 2, buffer.data()));
  EXPECT_EQ(prompt.asked, 2);
}

TEST_F(SectorReaderTest, AnswersAndTheirPersistence) {
  struct Case {
    BadSectorAnswer answer;
    bool rereads;     // the good sectors of the run are read
    int askedAfterTwoRuns;
  };
  const Case cases[] = {
      {BadSectorAnswer::Retry, true, 2},
      {BadSectorAnswer::Skip, false, 2},
      {BadSectorAnswer::RetryAll, true, 1},
      {BadSectorAnswer::SkipAll, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    StoreBadSectorAnswer(BadSectorAnswer::Retry);
    FailSectors("20");
    ScriptedBadSectorPrompt prompt;
    prompt.defaultAnswer = c.answer;
    for (int run = 0; run < 2; ++run) {
      std::vector<uint8_t> buffer(4 * 512, 0xEE);
      EXPECT_FALSE(ReadSectors(DevicePathTable[0], 18, 4, buffer.data()));
      EXPECT_EQ(SectorMarks(buffer), c.rereads ? (std::vector<int>{19, 20, 0xEE, 22})
                                               : (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE}));
    }
    EXPECT_EQ(prompt.asked, c.askedAfterTwoRuns);
    EXPECT_EQ(CurrentBadSectorAnswer(), c.answer);
  }
}

TEST_F(SectorReaderTest, ADiskThatCannotBeOpenedReadsNothingAndAsksNothing) {
  env_.UseDisks({env_.File("missing.img")});
  ScriptedBadSectorPrompt prompt;
  testing::RecordingPresenter presenter;
  std::vector<uint8_t> buffer(512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 0, 1, buffer.data()));
  EXPECT_FALSE(ReadSectors(DevicePathTable[3], 0, 1, buffer.data()));  // no such disk in the list
  EXPECT_FALSE(ReadSectors("\\\\.\\Floppy0", 0, 1, buffer.data()));
  EXPECT_EQ(prompt.asked, 0);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0xEE));
}

TEST_F(SectorReaderTest, TheEndOfTheDiskIsNotABadSector) {
  ScriptedBadSectorPrompt prompt;
  std::vector<uint8_t> buffer(8 * 512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 60, 8, buffer.data()));
  EXPECT_EQ(SectorMarks(buffer), (std::vector<int>{61, 62, 63, 64, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 64, 1, buffer.data()));
  EXPECT_EQ(prompt.asked, 0);
  // A failure inside the disk on such a run still goes through the policy.
  FailSectors("61");
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 60, 8, buffer.data()));
  EXPECT_EQ(prompt.asked, 1);
}

TEST_F(SectorReaderTest, AnUnknownPlatformFamilyReadsNothing) {
  SetPlatformFamily('X');
  std::vector<uint8_t> buffer(512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 0, 1, buffer.data()));
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST(PlatformFamilyTest, FollowsThePlatformIdentifier) {
  TestEnvironment env;
  const std::pair<const char*, char> cases[] = {{"nt5", 'N'}, {"nt6", 'N'}, {"9x", 'F'}, {"none", 'N'}};
  for (const auto& [platform, family] : cases) {
    ::setenv("SALVAGEMEISTER_PLATFORM", platform, 1);
    EXPECT_EQ(ComputePlatformFamily(), family) << platform;
    EXPECT_EQ(PlatformFamily(), family);
  }
}

TEST(DevicePathTableTest, EntryNamesItsDiskWithTheDigitAtIndex17) {
  EXPECT_STREQ(DevicePathTable[0], "\\\\.\\PhysicalDrive0");
  EXPECT_STREQ(DevicePathTable[9], "\\\\.\\PhysicalDrive9");
  for (size_t n = 0; n < 10; ++n) EXPECT_EQ(DevicePathTable[n][17], static_cast<char>('0' + n));
  EXPECT_EQ(DiskNumberOfDevicePath(DevicePathTable[7]), 7u);
  EXPECT_EQ(DiskNumberOfDevicePath("\\\\.\\PhysicalDrive"), std::nullopt);
}

}  // namespace
}  // namespace sm
