// safe_names.h --- turning names read from the disk into names that are safe inside the destination folder.
#pragma once

#include <string>
#include <string_view>

namespace sm::recovery {

// Replaces each colon, asterisk, question mark, double quote, less-than sign, greater-than sign, vertical bar,
// slash and backslash by an underscore, so the file can also be kept on drives that refuse those characters.
std::string SanitizeFileName(std::string_view name);

// Names from the disk are untrusted: a damaged or hostile directory may hold a name with '/' or NUL bytes, or a
// name "." or "..", and such a name used as a path component would lead out of the destination folder. This
// replaces '/' and NUL by '_' and turns "", "." and ".." into "_", "_" and "__"; every other name is kept.
std::string SafePathComponent(std::string_view name);

// A folder name as it becomes a folder below the destination: only the guard above, nothing else changes.
inline std::string SafeFolderName(std::string_view name) { return SafePathComponent(name); }

// A file name as it is written: SanitizeFileName, then the guard.
inline std::string SafeFileName(std::string_view name) { return SafePathComponent(SanitizeFileName(name)); }

}  // namespace sm::recovery
