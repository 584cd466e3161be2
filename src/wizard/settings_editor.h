// settings_editor.h --- what the Settings dialog does to the saving options, without the dialog's window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recovery/save_options.h"

namespace sm::wizard {

using recovery::CalendarDate;
using recovery::DateSelections;
using recovery::DeletedMode;
using recovery::SaveOptions;
using recovery::SavingMode;
using recovery::SelectionScope;

inline constexpr const char* kTooManyExtensions = "Cannot add more extensions";
inline constexpr const char* kExtensionTooLong = "Extension should not exceed more than 4 characters";
inline constexpr const char* kExtensionHasDot =
    "Do not include \".\" (DOT) in extension. Enter extensions like this : tmp,html,bak etc..";
inline constexpr const char* kExtensionHasStar =
    "Do not include \"*\" in extension. Enter extensions like this : tmp,html,bak etc..";
inline constexpr const char* kExtensionExists = "This extension already exist. Enter different extension";

// The state of the dialog's controls and the rules behind them; the dialog renders it and forwards its events.
// Messages go through the process-wide message presenter with the application's title. Radio clicks change the
// options at once; Cancel puts back what Open found.
class SettingsEditor {
 public:
  explicit SettingsEditor(SaveOptions& options) : options_(options) {}

  // Fills in the default dates where they are still 0, takes the snapshot and loads the controls.
  void Open();

  void ClickDeletedMode(DeletedMode mode) { options_.deletedMode = mode; }
  void ClickSelectionScope(SelectionScope scope) { options_.selectionScope = scope; }
  void ClickSavingMode(SavingMode mode) { options_.savingMode = mode; }

  void SetEditText(std::string text) { editText_ = std::move(text); }
  void SelectListItem(std::optional<size_t> index) { selected_ = index; }
  // The six date combo boxes; an index outside a box's items is ignored.
  void SelectEarlier(uint32_t dayIndex, uint32_t monthIndex, uint32_t yearIndex);
  void SelectAfter(uint32_t dayIndex, uint32_t monthIndex, uint32_t yearIndex);

  void Add();
  void Remove();
  void Apply();
  void Cancel();

  // What the controls show.
  const std::vector<std::string>& listBox() const { return listBox_; }
  std::optional<size_t> selectedItem() const { return selected_; }
  const std::string& editText() const { return editText_; }
  bool editHasFocus() const { return editHasFocus_; }
  bool removeEnabled() const { return removeEnabled_; }
  bool savingModeEnabled() const { return false; }  // the four Saving Mode radios are always disabled
  const DateSelections& comboSelections() const { return combos_; }
  bool closed() const { return closed_; }

 private:
  SaveOptions& options_;
  SaveOptions snapshot_;
  std::vector<std::string> working_;  // the extension list being edited, in table order
  std::vector<std::string> listBox_;  // newest first, as Add inserts at the top
  std::optional<size_t> selected_;
  std::string editText_;
  bool editHasFocus_ = false;
  bool removeEnabled_ = true;
  DateSelections combos_;
  bool closed_ = false;
};

}  // namespace sm::wizard
