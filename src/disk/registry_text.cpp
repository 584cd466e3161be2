// registry_text.cpp --- registry text access and the reading of stored numbers.
#include "disk/registry_text.h"

#include <limits>

#include "platform/registry_store.h"

namespace sm {

std::string ReadRegistryText(const std::string& key, const std::string& valueName) {
  auto value = RegistryStore().ReadValue(key, valueName);
  if (!value) return "";
  if (value->size() > kRegistryTextLimit) value->resize(kRegistryTextLimit);
  return *value;
}

bool WriteRegistryText(const std::string& key, const std::string& valueName, const std::string& text) {
  return RegistryStore().WriteValue(key, valueName, text);
}

int64_t ParseStoredNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Accumulated as a negative number so that the most negative value still fits.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (value < (kMin + digit) / 10) {
      value = kMin;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace sm
