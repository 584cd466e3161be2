// save_options.cpp --- the deleted, date and extension filters and the selection scope.
#include "recovery/save_options.h"

#include <ctime>
#include <strings.h>

namespace sm::recovery {

// An ordering key only, with months counted as 30 days; multiplying by 24 does not change the
// order. For 1/1/1970 it is 24 × (1 + 30 × (1 + 12 × 1970)).
int64_t DateKey(const CalendarDate& date) {
  return 24 * (int64_t{date.day} + 30 * (int64_t{date.month} + 12 * int64_t{date.year}));
}

CalendarDate LocalDateOf(uint32_t mtime) {
  // time_t is 64 bits here, so times from 2038 on (read unsigned, as the inode stores them) convert too.
  const std::time_t t = static_cast<std::time_t>(mtime);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  return {static_cast<uint32_t>(local.tm_mday), static_cast<uint32_t>(local.tm_mon + 1),
          static_cast<uint32_t>(local.tm_year + 1900)};
}

bool PassesDeletedFilter(DeletedMode mode, bool deleted) {
  switch (mode) {
    case DeletedMode::ExcludeDeleted: return !deleted;
    case DeletedMode::DeletedOnly: return deleted;
    default: return true;
  }
}

bool DateFilterActive(const SaveOptions& options) {
  // earlierDate.year stays 0 until the Settings dialog first opens, so the filter is off until
  // then.
  return options.earlierDate.year != 0 && options.earlierDate.year >= options.afterDate.year;
}

bool PassesDateFilter(const SaveOptions& options, uint32_t mtime) {
  if (!DateFilterActive(options)) return true;
  const CalendarDate date = LocalDateOf(mtime);
  // Rejects whole years outside the range first; the keys then settle the months and days, with
  // both bounds inclusive.
  if (date.year > options.earlierDate.year || date.year < options.afterDate.year) return false;
  const int64_t key = DateKey(date);
  return key >= DateKey(options.afterDate) && key <= DateKey(options.earlierDate);
}

std::string_view ExtensionOf(std::string_view name) {
  // "a.tar.gz" gives "gz", "README" gives "README", and "name." gives an empty extension.
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

bool PassesExtensionFilter(const SaveOptions& options, std::string_view name) {
  if (options.extensions.empty()) return true;
  const std::string_view extension = ExtensionOf(name);
  for (const std::string& wanted : options.extensions) {
    // Checking the sizes first makes strncasecmp compare the whole text, so "JPG" matches "jpg"
    // but "jp" does not.
    if (wanted.size() == extension.size() &&
        ::strncasecmp(wanted.data(), extension.data(), extension.size()) == 0)
      return true;
  }
  return false;
}

bool ScopeTakesRow(SelectionScope scope, bool selected) {
  switch (scope) {
    case SelectionScope::SaveAll: return true;
    case SelectionScope::InvertSelection: return !selected;
    // SaveSelected, and any value not listed, takes only selected rows.
    default: return selected;
  }
}

}  // namespace sm::recovery
