// fault_injection.cpp --- parsing and querying the injected bad-sector set.
#include "platform/fault_injection.h"

#include <charconv>
#include <cstdlib>

namespace sm {
namespace {

// Succeeds only when the whole text is one unsigned decimal number; trailing text such as "12x" or
// an embedded space fails.
bool ParseNumber(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<FaultRange>> ParseFaultSpec(const std::string& text, std::string* error) {
  std::vector<FaultRange> ranges;
  std::string_view rest(text);
  auto fail = [&](const std::string& why) -> std::optional<std::vector<FaultRange>> {
    if (error) *error = why;
    return std::nullopt;
  };
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view group = Trim(rest.substr(0, semi));
    // Groups are cut at each ';', and empty ones, as in "5;;6", are skipped.
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (group.empty()) continue;
    uint64_t disk = 0;
    // Only the first ':' splits off the disk number; a group without one keeps disk 0.
    if (size_t colon = group.find(':'); colon != std::string_view::npos) {
      if (!ParseNumber(Trim(group.substr(0, colon)), &disk))
        return fail("bad disk number in '" + std::string(group) + "'");
      group = group.substr(colon + 1);
      // "1:" with nothing after it is an error rather than an empty group.
      if (Trim(group).empty()) return fail("no sectors given for disk " + std::to_string(disk));
    }
    while (!group.empty()) {
      size_t comma = group.find(',');
      std::string_view item = Trim(group.substr(0, comma));
      group = comma == std::string_view::npos ? std::string_view() : group.substr(comma + 1);
      if (item.empty()) continue;
      uint64_t first = 0, last = 0;
      // A dash marks a range whose two ends are both required and must not run backwards: "5-3"
      // and "-5" both fail.
      if (size_t dash = item.find('-'); dash != std::string_view::npos) {
        if (!ParseNumber(Trim(item.substr(0, dash)), &first) || !ParseNumber(Trim(item.substr(dash + 1)), &last) ||
            last < first)
          return fail("bad sector range '" + std::string(item) + "'");
      } else {
        if (!ParseNumber(item, &first)) return fail("bad sector number '" + std::string(item) + "'");
        last = first;
      }
      // Tracing "100-107,2000;1:5" gives {0,100,107}, {0,2000,2000} and {1,5,5}, in text order;
      // duplicates and overlaps are kept as written.
      ranges.push_back({static_cast<size_t>(disk), first, last});
    }
  }
  return ranges;
}

std::vector<FaultRange> FaultsFromEnvironment() {
  const char* env = std::getenv(kFaultSpecVariable);
  if (!env || !*env) return {};
  // A malformed variable is dropped whole and its reason discarded, so a single bad range disables
  // all injected faults.
  return ParseFaultSpec(env).value_or(std::vector<FaultRange>{});
}

}  // namespace sm
