// product.h --- the product's fixed names and titles, shared by every layer.
#pragma once

namespace sm {

// Title of most message boxes and of the main window.
inline constexpr const char* kAppTitle = "Salvagemeister For Linux";
// Title of stop and exit questions, install errors and state-file errors.
inline constexpr const char* kFixedTitle = "Salvagemeister - Linux";

// The program's version as the About box shows it, and as "Version " followed by it in the log and the wizard.
inline constexpr const char* kVersionNumber = "11.06.07";
inline constexpr const char* kVersionText = "Version 11.06.07";

// Registry key and value that hold the install folder.
inline constexpr const char* kInstallKey = "SalvagemeisterLinux";
inline constexpr const char* kInstallValue = "FilePath";
// The install folder of an installed program, relative to the install prefix (beside bin/).
inline constexpr const char* kInstalledFolder = "lib/salvagemeister";

}  // namespace sm
