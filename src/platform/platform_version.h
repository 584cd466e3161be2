// platform_version.h --- the platform family and version the program behaves as.
//
// The program chooses its disk reading and listing routes by platform family and version. On Linux the choice is
// made by SALVAGEMEISTER_PLATFORM: "nt5" (the default), "nt6" or "9x"; "none" makes the version unreadable.
#pragma once

#include <optional>

namespace sm {

inline constexpr int kPlatformWin32s = 0;
inline constexpr int kPlatformWindows = 1;  // the 95/98/Me family
inline constexpr int kPlatformNt = 2;

struct PlatformVersion {
  int platformId = kPlatformNt;
  int major = 5;
  int minor = 1;
};

// nullopt when the version cannot be read (SALVAGEMEISTER_PLATFORM holds an unknown value or "none").
std::optional<PlatformVersion> QueryPlatformVersion();

}  // namespace sm
