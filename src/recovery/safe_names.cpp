// safe_names.cpp --- the Windows-legal file name rule and the guard that keeps output inside the destination.
#include "recovery/safe_names.h"

namespace sm::recovery {

std::string SanitizeFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case ':': case '*': case '?': case '"': case '<': case '>': case '|': case '/': case '\\': c = '_'; break;
      default: break;
    }
  }
  return out;
}

std::string SafePathComponent(std::string_view name) {
  if (name.empty() || name == ".") return "_";
  if (name == "..") return "__";
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\0') c = '_';
  return out;
}

}  // namespace sm::recovery
