// save_options.h --- the user's saving options and the filters a save run applies to each file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sm::recovery {

enum class DeletedMode : uint32_t { IncludeDeleted = 0, ExcludeDeleted = 1, DeletedOnly = 2 };
enum class SelectionScope : uint32_t { SaveSelected = 0, SaveAll = 1, InvertSelection = 2 };
// Shown in the Settings dialog only; nothing else reads it.
enum class SavingMode : uint32_t { Auto = 0, Fat1 = 1, Fat2 = 2, Contiguous = 3 };

struct CalendarDate {
  uint32_t day = 0;    // 1..31, not checked against the month's length
  uint32_t month = 0;  // 1..12
  uint32_t year = 0;   // 0 until the Settings dialog first opens
  bool operator==(const CalendarDate&) const = default;
};

inline constexpr size_t kMaxExtensions = 100;
inline constexpr size_t kMaxExtensionLength = 4;

// The date combo boxes' remembered indices: index i stands for day or month i + 1 and for year i + 1970.
struct DateSelections {
  uint32_t earlierDay = 0, earlierMonth = 0, earlierYear = 0;
  uint32_t afterDay = 0, afterMonth = 0, afterYear = 0;
  bool operator==(const DateSelections&) const = default;
};

// Defaults filled in when the Settings dialog opens for the first time: 31/12/2099 and 01/01/1970.
inline constexpr DateSelections kDefaultDateSelections{30, 11, 129, 0, 0, 0};
inline constexpr uint32_t kFirstComboYear = 1970;
inline constexpr uint32_t kEarlierYearItems = 130;  // 1970..2099
inline constexpr uint32_t kAfterYearItems = 61;     // 1970..2030

// Which entries a save run writes. Lives in memory only; every program start begins with these defaults.
struct SaveOptions {
  DeletedMode deletedMode = DeletedMode::IncludeDeleted;
  SelectionScope selectionScope = SelectionScope::SaveSelected;
  // At most 100 texts of 1 to 4 characters without "." or "*", pairwise different (case-sensitively).
  std::vector<std::string> extensions;
  CalendarDate earlierDate;  // the latest modification date allowed
  CalendarDate afterDate;    // the earliest modification date allowed
  DateSelections dateSelections = kDefaultDateSelections;
  SavingMode savingMode = SavingMode::Auto;

  size_t extensionCount() const { return extensions.size(); }
  bool operator==(const SaveOptions&) const = default;
};

// 24 × (day + 30 × (month + 12 × year)): every month counts as 30 days.
int64_t DateKey(const CalendarDate& date);

// The local calendar date of a modification time (seconds since 1970-01-01 00:00 UTC, read unsigned).
CalendarDate LocalDateOf(uint32_t mtime);

// The deleted filter: a file whose fileType is 8 counts as deleted.
bool PassesDeletedFilter(DeletedMode mode, bool deleted);
// The date filter, active only when earlierDate's year is non-zero and not below afterDate's year. Both bounds
// are inclusive.
bool DateFilterActive(const SaveOptions& options);
bool PassesDateFilter(const SaveOptions& options, uint32_t mtime);
// The text after the last "." of a name, or the whole name when it has none.
std::string_view ExtensionOf(std::string_view name);
// Without extensions every name passes; otherwise the name's extension must equal one of them, letter case aside.
bool PassesExtensionFilter(const SaveOptions& options, std::string_view name);

// Whether a file-list row takes part in a save from the list, by its selected state.
bool ScopeTakesRow(SelectionScope scope, bool selected);

}  // namespace sm::recovery
