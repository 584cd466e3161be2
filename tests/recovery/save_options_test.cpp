// Tests of the saving options: the filters, the selection scope and the Settings dialog's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "fixtures/recording_presenter.h"
#include "recovery/save_options.h"
#include "recovery/settings_editor.h"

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

class SettingsEditorTest : public ::testing::Test {
 protected:
  sm::testing::RecordingPresenter presenter_;
  SaveOptions options_;
  SettingsEditor editor_{options_};
};

TEST_F(SettingsEditorTest, AddChecksItsRulesInOrderAndKeepsTheTextAsTyped) {
  editor_.Open();
  struct Case {
    std::string text;
    std::string message;  // empty: no message
    bool added;
  };
  const Case cases[] = {
      {"doc", "", true},
      {"DOC", "", true},  // the duplicate test is case-sensitive
      {"html", "", true},
      {"jpeg2", kExtensionTooLong, false},
      {"", "", false},
      {"a.b", kExtensionHasDot, false},
      {"*", kExtensionHasStar, false},
      {"doc", kExtensionExists, false},
      {" x ", "", true},  // no trimming
  };
  for (const Case& c : cases) {
    presenter_.shown.clear();
    const size_t before = editor_.listBox().size();
    editor_.SetEditText(c.text);
    editor_.Add();
    EXPECT_EQ(editor_.listBox().size(), before + (c.added ? 1 : 0)) << c.text;
    if (c.message.empty()) {
      EXPECT_TRUE(presenter_.shown.empty()) << c.text;
    } else {
      ASSERT_EQ(presenter_.shown.size(), 1u) << c.text;
      EXPECT_EQ(presenter_.shown[0].text, c.message);
      EXPECT_EQ(presenter_.shown[0].caption, "Salvagemeister For Linux");
      EXPECT_EQ(presenter_.shown[0].icon, c.message == kExtensionExists ? MessageIcon::Information : MessageIcon::Error);
    }
    // The edit is cleared only by a successful Add; a refused text stays for correcting.
    EXPECT_EQ(editor_.editText(), c.added ? "" : c.text) << c.text;
  }
  EXPECT_EQ(editor_.listBox(), (std::vector<std::string>{" x ", "html", "DOC", "doc"})) << "newest at the top";
  editor_.Apply();
  EXPECT_EQ(options_.extensions, (std::vector<std::string>{"doc", "DOC", "html", " x "}));
}

TEST_F(SettingsEditorTest, AHundredExtensionsRefuseTheNextEvenWhenValid) {
  editor_.Open();
  for (int i = 0; i < 100; ++i) {
    editor_.SetEditText("e" + std::to_string(i));
    editor_.Add();
  }
  ASSERT_EQ(editor_.listBox().size(), 100u);
  editor_.SetEditText("ok");
  editor_.Add();
  ASSERT_EQ(presenter_.Texts(), std::vector<std::string>{kTooManyExtensions});
  EXPECT_EQ(editor_.listBox().size(), 100u);
}

TEST_F(SettingsEditorTest, RemoveTakesTheSelectedTextAndSelectsTheFirstRemaining) {
  options_.extensions = {"doc", "xls", "ppt"};
  editor_.Open();
  editor_.Remove();  // nothing selected: nothing removed
  EXPECT_EQ(editor_.listBox().size(), 3u);
  editor_.SelectListItem(1);
  editor_.Remove();
  EXPECT_EQ(editor_.listBox(), (std::vector<std::string>{"doc", "ppt"}));
  EXPECT_EQ(editor_.selectedItem(), std::optional<size_t>(0));
  editor_.Remove();
  editor_.Remove();
  EXPECT_TRUE(editor_.listBox().empty());
  EXPECT_TRUE(editor_.removeEnabled());
  editor_.Remove();  // on an empty list Remove disables itself
  EXPECT_FALSE(editor_.removeEnabled());
  editor_.Apply();
  EXPECT_TRUE(options_.extensions.empty());
}

TEST_F(SettingsEditorTest, OpenFillsTheDefaultDatesSoEvenCancelTurnsTheDateFilterOn) {
  EXPECT_FALSE(DateFilterActive(options_));
  editor_.Open();
  EXPECT_EQ(editor_.comboSelections(), kDefaultDateSelections);
  EXPECT_FALSE(editor_.savingModeEnabled());
  editor_.Cancel();
  EXPECT_EQ(options_.earlierDate, (CalendarDate{31, 12, 2099}));
  EXPECT_EQ(options_.afterDate, (CalendarDate{1, 1, 1970}));
  EXPECT_TRUE(DateFilterActive(options_));
}

TEST_F(SettingsEditorTest, CancelPutsEverythingBackAndApplyKeepsIt) {
  options_.extensions = {"doc"};
  editor_.Open();
  editor_.ClickDeletedMode(DeletedMode::DeletedOnly);
  editor_.ClickSelectionScope(SelectionScope::InvertSelection);
  EXPECT_EQ(options_.deletedMode, DeletedMode::DeletedOnly) << "radio clicks take effect at once";
  editor_.SetEditText("txt");
  editor_.Add();
  editor_.SelectEarlier(0, 0, 30);
  editor_.Cancel();
  EXPECT_EQ(options_.deletedMode, DeletedMode::IncludeDeleted);
  EXPECT_EQ(options_.selectionScope, SelectionScope::SaveSelected);
  EXPECT_EQ(options_.extensions, std::vector<std::string>{"doc"});
  editor_.Open();
  EXPECT_EQ(editor_.comboSelections(), kDefaultDateSelections) << "the same dates after a Cancel";

  // Earlier 01/01/2000 with After 01/01/2005: applied as chosen, and the filter switches itself off.
  editor_.SelectEarlier(0, 0, 30);
  editor_.SelectAfter(0, 0, 35);
  editor_.SelectEarlier(31, 12, 130);  // outside the boxes: ignored
  editor_.Apply();
  EXPECT_EQ(options_.earlierDate, (CalendarDate{1, 1, 2000}));
  EXPECT_EQ(options_.afterDate, (CalendarDate{1, 1, 2005}));
  EXPECT_FALSE(DateFilterActive(options_));
  editor_.Open();
  EXPECT_EQ(editor_.comboSelections(), (DateSelections{0, 0, 30, 0, 0, 35})) << "reopened after Apply";
}

}  // namespace
}  // namespace sm::recovery
