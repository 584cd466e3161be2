// Tests of the saving options: the filters and the selection scope.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "recovery/save_options.h"

namespace sm::recovery {
namespace {

// Local midnight-ish times are computed in a fixed zone so that the day boundaries are known.
class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

uint32_t Utc(int year, int month, int day, int hour = 12) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  return static_cast<uint32_t>(timegm(&tm));
}

TEST(DateKeyTest, CountsEveryMonthAsThirtyDays) {
  EXPECT_EQ(DateKey({1, 1, 1970}), 24 * (1 + 30 * (1 + 12 * 1970)));
  // 31 January and 1 February are one key apart only through the 30-day months: 31 + 30 × 1 vs 1 + 30 × 2.
  EXPECT_EQ(DateKey({31, 1, 2005}), DateKey({1, 2, 2005}));
  // The same happens across a year's end, which is why the filter also compares the years themselves.
  EXPECT_EQ(DateKey({31, 12, 2005}), DateKey({1, 1, 2006}));
}

using DateFilterTest = UtcZone;

TEST_F(DateFilterTest, BoundsAreInclusiveAndTheFilterNeedsAnOrderedRange) {
  SaveOptions options;
  EXPECT_TRUE(PassesDateFilter(options, Utc(1999, 5, 5))) << "before the dialog has ever opened: no date filter";
  options.afterDate = {1, 1, 2005};
  options.earlierDate = {31, 12, 2005};
  struct Case {
    uint32_t mtime;
    bool passes;
  };
  const Case cases[] = {
      {Utc(2005, 1, 1, 0), true},    {Utc(2005, 12, 31, 23), true}, {Utc(2006, 1, 1, 0), false},
      {Utc(2004, 12, 31, 23), false}, {Utc(2005, 6, 15), true},
  };
  for (const Case& c : cases) EXPECT_EQ(PassesDateFilter(options, c.mtime), c.passes) << c.mtime;
  // Earlier before After: the year test switches the filter off.
  options.earlierDate = {1, 1, 2000};
  EXPECT_FALSE(DateFilterActive(options));
  EXPECT_TRUE(PassesDateFilter(options, Utc(1990, 1, 1)));
}

TEST(FilterTest, DeletedModesAndSelectionScopes) {
  EXPECT_TRUE(PassesDeletedFilter(DeletedMode::IncludeDeleted, true));
  EXPECT_TRUE(PassesDeletedFilter(DeletedMode::IncludeDeleted, false));
  EXPECT_FALSE(PassesDeletedFilter(DeletedMode::ExcludeDeleted, true));
  EXPECT_TRUE(PassesDeletedFilter(DeletedMode::ExcludeDeleted, false));
  EXPECT_TRUE(PassesDeletedFilter(DeletedMode::DeletedOnly, true));
  EXPECT_FALSE(PassesDeletedFilter(DeletedMode::DeletedOnly, false));

  EXPECT_TRUE(ScopeTakesRow(SelectionScope::SaveSelected, true));
  EXPECT_FALSE(ScopeTakesRow(SelectionScope::SaveSelected, false));
  EXPECT_TRUE(ScopeTakesRow(SelectionScope::SaveAll, false));
  EXPECT_FALSE(ScopeTakesRow(SelectionScope::InvertSelection, true));
  EXPECT_TRUE(ScopeTakesRow(SelectionScope::InvertSelection, false));
}

TEST(FilterTest, ExtensionsCompareWithoutCaseAndNamesWithoutADotAsAWhole) {
  SaveOptions options;
  EXPECT_TRUE(PassesExtensionFilter(options, "anything")) << "an empty list filters nothing";
  options.extensions = {"doc", "core"};
  struct Case {
    const char* name;
    bool passes;
  };
  const Case cases[] = {
      {"REPORT.DOC", true}, {"notes.txt", false}, {"Makefile", false}, {"CORE", true},
      {"a.tar.doc", true},  {"doc.txt", false},   {"trailing.", false}, {".doc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PassesExtensionFilter(options, c.name), c.passes) << c.name;
  EXPECT_EQ(ExtensionOf("a.b.c"), "c");
  EXPECT_EQ(ExtensionOf("plain"), "plain");
}

}  // namespace
}  // namespace sm::recovery
