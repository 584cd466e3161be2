// platform_version.cpp --- SALVAGEMEISTER_PLATFORM to a platform identifier and version.
#include "platform/platform_version.h"

#include <cstdlib>
#include <string>

namespace sm {

std::optional<PlatformVersion> QueryPlatformVersion() {
  const char* env = std::getenv("SALVAGEMEISTER_PLATFORM");
  std::string value = env ? env : "";
  // Unset and empty both mean NT 5.1; any value other than the three listed, "none" included,
  // gives nullopt.
  if (value.empty() || value == "nt5") return PlatformVersion{kPlatformNt, 5, 1};
  if (value == "nt6") return PlatformVersion{kPlatformNt, 6, 1};
  if (value == "9x") return PlatformVersion{kPlatformWindows, 4, 10};
  return std::nullopt;
}

}  // namespace sm
