// Tests of the names made safe for the destination and of the Saving dialog's field texts.
#include <gtest/gtest.h>

#include "recovery/progress_texts.h"
#include "recovery/safe_names.h"

namespace sm::recovery {
namespace {

TEST(SafeNamesTest, FileNamesLoseWindowsReservedCharactersAndNeverLeaveTheFolder) {
  struct Case {
    std::string name;
    std::string file;    // SafeFileName
    std::string folder;  // SafeFolderName
  };
  const Case cases[] = {
      {"a:b?.txt", "a_b_.txt", "a:b?.txt"},
      {":*?\"<>|/\\", "_________", ":*?\"<>|_\\"},
      {"report:final.txt", "report_final.txt", "report:final.txt"},
      {".", "_", "_"},
      {"..", "__", "__"},
      {"...", "...", "..."},
      {"../../etc/passwd", ".._.._etc_passwd", ".._.._etc_passwd"},
      {"/", "_", "_"},
      {std::string("a\0b", 3), std::string("a_b"), std::string("a_b")},
      {"", "_", "_"},
      {"plain name", "plain name", "plain name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeFileName(c.name), c.file) << c.name;
    EXPECT_EQ(SafeFolderName(c.name), c.folder) << c.name;
  }
  EXPECT_EQ(SanitizeFileName(".."), "..") << "the Windows rule alone keeps dots; the guard handles them";
}

TEST(ProgressTextsTest, FieldTexts) {
  EXPECT_EQ(CountPairText(3, 10), "3 / 10");
  EXPECT_EQ(PercentText(42), "42% Completed");
  EXPECT_EQ(MegabytesText(7), "7 MB");
  // 125 seconds is 2 * 60 + 5.
  EXPECT_EQ(MinutesSecondsText(125), "2 Min 5 Sec");
  EXPECT_EQ(MinutesSecondsText(0), "0 Min 0 Sec");
}

// Sizes read as sizes, not byte counts; totals past a thousand megabytes in gigabytes.
TEST(ProgressTextsTest, SizesInTheirUnits) {
  // One decimal for KB and MB, two for GB and TB; 5000 / 1024 = 4.88 shows as 4.9, and UINT64_MAX
  // / 2^40 is just under 2^24 = 16777216.
  const std::pair<uint64_t, const char*> sizes[] = {{0, "0 bytes"},
                                                    {1023, "1023 bytes"},
                                                    {1024, "1.0 KB"},
                                                    {5000, "4.9 KB"},
                                                    {1048576, "1.0 MB"},
                                                    {13107200, "12.5 MB"},
                                                    {uint64_t{3} << 30, "3.00 GB"},
                                                    {uint64_t{5} << 40, "5.00 TB"},
                                                    {UINT64_MAX, "16777216.00 TB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
  // MegabytesText changes unit at 1024 MB, so 1023 stays in MB and 2560 / 1024 = 2.5 shows as 2.50
  // GB.
  EXPECT_EQ(MegabytesText(1023), "1023 MB");
  EXPECT_EQ(MegabytesText(1024), "1.00 GB");
  EXPECT_EQ(MegabytesText(2560), "2.50 GB");
}

TEST(ProgressTextsTest, ComputesPercentMegabytesAndTimes) {
  CopyOutJob job;
  // Nothing counted: the total becomes 1 before dividing.
  SavingProgressFields fields = ComputeSavingProgress(job, 0, 0, 0);
  // ComputeSavingProgress writes the raised total back into the job.
  EXPECT_EQ(job.bytesTotal, 1u);
  EXPECT_EQ(fields.percentText, "0% Completed");
  EXPECT_EQ(fields.megabytesDone, "0 MB");
  // A total of 1 byte is shown as "1 MB".
  EXPECT_EQ(fields.megabytesTotal, "1 MB");
  EXPECT_EQ(fields.fileBytesText, "0 bytes / 0 bytes");
  EXPECT_FALSE(fields.timeElapsed) << "no time has passed: the time fields keep their text";

  // A time of 1125 against a start of 1000 is 125 seconds, the 2 Min 5 Sec expected below.
  job.startTime = 1000;
  job.bytesTotal = 10 * 1048576;
  job.bytesDone = 2 * 1048576;
  fields = ComputeSavingProgress(job, 4096, 5000, 1125);
  EXPECT_EQ(fields.fileBytesText, "4.0 KB / 4.9 KB");
  EXPECT_EQ(fields.fileBytesWritten, 4096u);
  EXPECT_EQ(fields.fileBytes, 5000u);
  // 2 of 10 MiB done.
  EXPECT_EQ(fields.percent, 20u);
  EXPECT_EQ(fields.megabytesDone, "2 MB");
  EXPECT_EQ(fields.megabytesTotal, "10 MB");
  EXPECT_EQ(fields.timeElapsed, "2 Min 5 Sec");
  // 2 MiB in 125 s: 16777 bytes a second; 8 MiB left take 500 s.
  EXPECT_EQ(fields.timeRemaining, "8 Min 20 Sec");

  // Counting stopped early: the progress passes 100 and the time left stays at 0.
  job.bytesDone = 12 * 1048576;
  fields = ComputeSavingProgress(job, 0, 0, 1125);
  // 12 of 10 MiB done: the percent is not capped at 100.
  EXPECT_EQ(fields.percent, 120u);
  EXPECT_EQ(fields.timeRemaining, "0 Min 0 Sec");
}

}  // namespace
}  // namespace sm::recovery
