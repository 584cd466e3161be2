// registry_text.h --- text values of the registry as the disk layer reads and writes them.
#pragma once

#include <cstdint>
#include <string>

namespace sm {

// Values are read the way a 260-byte buffer holds them: at most this many characters come back.
inline constexpr size_t kRegistryTextLimit = 259;

// The text of value `valueName` of `key` in the registry store; an empty text when the key or value is missing
// or the store cannot be read.
std::string ReadRegistryText(const std::string& key, const std::string& valueName);

// Stores `text` as value `valueName` of `key`, creating the key when needed. False when the store cannot be
// written.
bool WriteRegistryText(const std::string& key, const std::string& valueName, const std::string& text);

// A decimal number at the start of `text` the way the stored numbers are read back: leading blanks and one sign
// are allowed, reading stops at the first non-digit, an empty or non-numeric text is 0, and a number too large
// for 64 bits stops at the largest value.
int64_t ParseStoredNumber(const std::string& text);

}  // namespace sm
