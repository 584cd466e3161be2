// settings_editor.cpp --- Open, Add, Remove, Apply and Cancel of the Settings dialog.
#include "wizard/settings_editor.h"

#include <algorithm>

#include "platform/message_box.h"
#include "platform/product.h"

namespace sm::wizard {
namespace {

using recovery::kAfterYearItems;
using recovery::kEarlierYearItems;
using recovery::kFirstComboYear;
using recovery::kMaxExtensionLength;
using recovery::kMaxExtensions;

// A field of 0 counts as unset, and each field is filled on its own. For example, day 5, month 0,
// year 0 with the fallback 31/12/2099 becomes 5/12/2099.
void FillDefaultDate(CalendarDate& date, const CalendarDate& fallback) {
  if (date.day == 0) date.day = fallback.day;
  if (date.month == 0) date.month = fallback.month;
  if (date.year == 0) date.year = fallback.year;
}

void Complain(const char* text, MessageIcon icon) { ShowMessage({text, kAppTitle, icon, MessageButtons::Ok, true}); }

}  // namespace

void SettingsEditor::Open() {
  // The defaults are filled in before the snapshot is taken, so Cancel restores the filled dates
  // rather than the zeros.
  FillDefaultDate(options_.earlierDate, {31, 12, 2099});
  FillDefaultDate(options_.afterDate, {1, 1, 1970});
  snapshot_ = options_;
  working_ = options_.extensions;
  // The list box starts in table order; later Adds go on top of it.
  listBox_ = options_.extensions;
  selected_.reset();
  editText_.clear();
  removeEnabled_ = true;
  combos_ = options_.dateSelections;
  closed_ = false;
}

// Each index is checked on its own: an out-of-range index leaves only its own combo unchanged,
// while the other two still update.
void SettingsEditor::SelectEarlier(uint32_t dayIndex, uint32_t monthIndex, uint32_t yearIndex) {
  if (dayIndex < 31) combos_.earlierDay = dayIndex;
  if (monthIndex < 12) combos_.earlierMonth = monthIndex;
  if (yearIndex < kEarlierYearItems) combos_.earlierYear = yearIndex;
}

void SettingsEditor::SelectAfter(uint32_t dayIndex, uint32_t monthIndex, uint32_t yearIndex) {
  if (dayIndex < 31) combos_.afterDay = dayIndex;
  if (monthIndex < 12) combos_.afterMonth = monthIndex;
  if (yearIndex < kAfterYearItems) combos_.afterYear = yearIndex;
}

void SettingsEditor::Add() {
  // The count limit is checked before the text itself. An empty text passes the length check and
  // is then dropped without a message.
  if (working_.size() >= kMaxExtensions) return Complain(kTooManyExtensions, MessageIcon::Error);
  if (editText_.size() > kMaxExtensionLength) return Complain(kExtensionTooLong, MessageIcon::Error);
  if (editText_.empty()) return;
  if (editText_.find('.') != std::string::npos) return Complain(kExtensionHasDot, MessageIcon::Error);
  if (editText_.find('*') != std::string::npos) return Complain(kExtensionHasStar, MessageIcon::Error);
  // Duplicates are looked up in listBox_, which holds the same texts as working_.
  if (std::find(listBox_.begin(), listBox_.end(), editText_) != listBox_.end())
    return Complain(kExtensionExists, MessageIcon::Information);
  listBox_.insert(listBox_.begin(), editText_);
  // Inserting at the front moves every row down by one, so a selection at index 2 becomes 3 and
  // still points at the same text.
  if (selected_) ++*selected_;  // the selection stays on the same text
  working_.push_back(editText_);
  editText_.clear();
  editHasFocus_ = true;
  removeEnabled_ = true;
}

// On an empty list, Remove only disables its own button. With no selection, or an index past the
// end, it does nothing.
void SettingsEditor::Remove() {
  if (listBox_.empty()) {
    removeEnabled_ = false;
    return;
  }
  if (!selected_ || *selected_ >= listBox_.size()) return;
  const std::string text = listBox_[*selected_];
  listBox_.erase(listBox_.begin() + static_cast<std::ptrdiff_t>(*selected_));
  // std::erase takes every copy of the text out of working_.
  std::erase(working_, text);
  // After a removal the selection moves to the top item, or is cleared when the list is now empty.
  selected_ = listBox_.empty() ? std::nullopt : std::optional<size_t>(0);
}

void SettingsEditor::Apply() {
  options_.extensions = working_;
  // Combo indexes are zero-based. Day index 0, month index 11 and year index 3 give day 1, month
  // 12 and year kFirstComboYear + 3.
  options_.earlierDate = {combos_.earlierDay + 1, combos_.earlierMonth + 1, combos_.earlierYear + kFirstComboYear};
  options_.afterDate = {combos_.afterDay + 1, combos_.afterMonth + 1, combos_.afterYear + kFirstComboYear};
  options_.dateSelections = combos_;
  closed_ = true;
}

void SettingsEditor::Cancel() {
  // The radio clicks wrote to options_ directly, so restoring the whole snapshot undoes them as
  // well.
  options_ = snapshot_;
  combos_ = snapshot_.dateSelections;
  working_ = snapshot_.extensions;
  closed_ = true;
}

}  // namespace sm::wizard
