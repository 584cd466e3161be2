// file_view.h --- opening one file of the list for viewing: a temporary copy handed to the desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ext2/ext2_volume.h"

namespace sm::recovery {

inline constexpr const char* kViewOpenFailed = "Failed to open file \r\n Error Code 8";

// Asked when no application is registered for a file's type: the program to open it with ("gedit"), or
// nothing when the user cancels. The GUI shows its Open With dialog; tests answer from a script.
class OpenWithPrompter {
 public:
  virtual ~OpenWithPrompter() = default;
  virtual std::optional<std::string> ChooseProgram(const std::string& fullPath) = 0;
};

// Hands a file to the desktop: the application registered for its type, else the program the prompter names.
// Failures are silent, as the user sees the file not open. Returns whether some program was started.
bool OpenWithShell(const std::string& fullPath, OpenWithPrompter& prompter);

// Copies inode `inode` (`size` bytes) as `name` (made safe) into `folderPath`, replacing an earlier copy of the
// same name without asking, then opens the copy through OpenWithShell. No options, filters or progress. A copy
// that cannot be created shows kViewOpenFailed and opens nothing. Returns the copy's path, or nullopt then.
std::optional<std::string> OpenFileForViewing(const ext2::OpenVolume& volume, const std::string& folderPath,
                                              const std::string& name, uint32_t inode, uint64_t size,
                                              OpenWithPrompter& prompter);

}  // namespace sm::recovery
