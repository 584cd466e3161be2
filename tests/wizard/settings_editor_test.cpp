// Tests of the Settings dialog's rules: adding and removing extensions, the default dates, Cancel and Apply.
#include "wizard/settings_editor.h"

#include <gtest/gtest.h>

#include "fixtures/recording_presenter.h"
#include "recovery/save_options.h"

namespace sm::wizard {
namespace {

using recovery::DeletedMode;
using recovery::kDefaultDateSelections;
using recovery::SaveOptions;
using recovery::SelectionScope;

// options_ is declared before editor_, so it already exists when editor_ is built from it. Each
// Add or Remove message goes to presenter_.
class SettingsEditorTest : public ::testing::Test {
 protected:
  sm::testing::RecordingPresenter presenter_;
  SaveOptions options_;
  SettingsEditor editor_{options_};
};

// The cases run in order against one list, so later cases see earlier additions. The second "doc"
// is refused as existing because the first case added it, while "DOC" is accepted. Empty text is
// refused with no message.
TEST_F(SettingsEditorTest, AddChecksItsRulesInOrderAndKeepsTheTextAsTyped) {
  editor_.Open();
  struct Case {
    std::string text;
    std::string message;  // empty: no message
    bool added;
  };
  // "jpeg2" (five characters) is refused as too long while "html" (four) passes. " x " keeps its
  // spaces.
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
    // Clearing per case leaves shown holding only this Add's message.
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
      // Only the duplicate is told as Information; every other refusal is an Error.
      EXPECT_EQ(presenter_.shown[0].icon,
                c.message == kExtensionExists ? MessageIcon::Information : MessageIcon::Error);
    }
    // The edit is cleared only by a successful Add; a refused text stays for correcting.
    EXPECT_EQ(editor_.editText(), c.added ? "" : c.text) << c.text;
  }
  // The list box puts the newest entry first. Apply writes the extensions back in the order they
  // were added, the reverse of the box.
  EXPECT_EQ(editor_.listBox(), (std::vector<std::string>{" x ", "html", "DOC", "doc"})) << "newest at the top";
  editor_.Apply();
  EXPECT_EQ(options_.extensions, (std::vector<std::string>{"doc", "DOC", "html", " x "}));
}

// "e0" to "e99" are distinct and short, so all 100 are added without a message. The 101st, "ok",
// is refused only for the count.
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
  // After the last item is removed, Remove stays enabled until it is pressed once more on the
  // empty list.
  EXPECT_TRUE(editor_.removeEnabled());
  editor_.Remove();  // on an empty list Remove disables itself
  EXPECT_FALSE(editor_.removeEnabled());
  editor_.Apply();
  EXPECT_TRUE(options_.extensions.empty());
}

// Open writes the default dates, 31/12/2099 and 1/1/1970, into the options themselves. Cancel does
// not take them out again, so the date filter is on from then on.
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

// Radio clicks change options_ at once. Cancel must therefore restore the mode, scope and
// extensions held when Open ran.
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
  // Day and month index 0 mean 1, and year index n means 1970 + n. So 30 gives 2000 and 35 gives
  // 2005. An Earlier date before the After date turns the filter off.
  editor_.SelectAfter(0, 0, 35);
  // Year index 130 would be 2100, one past the last box (2099, index 129). The call is ignored,
  // and Earlier stays 1/1/2000.
  editor_.SelectEarlier(31, 12, 130);  // outside the boxes: ignored
  editor_.Apply();
  EXPECT_EQ(options_.earlierDate, (CalendarDate{1, 1, 2000}));
  EXPECT_EQ(options_.afterDate, (CalendarDate{1, 1, 2005}));
  EXPECT_FALSE(DateFilterActive(options_));
  editor_.Open();
  // Reopening turns the applied dates back into box indices, giving 30 and 35 for the years.
  EXPECT_EQ(editor_.comboSelections(), (DateSelections{0, 0, 30, 0, 0, 35})) << "reopened after Apply";
}

}  // namespace
}  // namespace sm::wizard
