// cli_options.cpp --- small helpers for the command's own options.
#include "cli/cli_options.h"

#include <charconv>

namespace sm::cli {

// An absent option gives nullopt; a repeated one gives only the value set last.
std::optional<std::string> CommandOptions::Value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> CommandOptions::Values(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

// std::from_chars reads decimal digits only, so "", "-5", "+5", "12x" and values above the
// uint64_t range all throw UsageError.
uint64_t ParseUnsignedOption(const std::string& name, const std::string& text) {
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
    throw UsageError{"--" + name + " needs an unsigned number, not '" + text + "'"};
  return value;
}

}  // namespace sm::cli
