// product.h --- the product's fixed names and titles, shared by every layer.
#pragma once

namespace sm {

// Title of most message boxes and of the main window.
inline constexpr const char* kAppTitle = "Salvagemeister For Linux";
// Title of stop and exit questions, install errors and state-file errors.
inline constexpr const char* kFixedTitle = "Salvagemeister - Linux";

// Registry key and value that hold the install folder.
inline constexpr const char* kInstallKey = "SalvagemeisterLinux";
inline constexpr const char* kInstallValue = "FilePath";
// The install folder of an installed program, relative to the install prefix (beside bin/).
inline constexpr const char* kInstalledFolder = "lib/salvagemeister";

}  // namespace sm
