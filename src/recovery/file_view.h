// file_view.h --- opening one file of the list for viewing: a temporary copy handed to the desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ext2/ext2_volume.h"

namespace sm::recovery {

// Asked when no application is registered for a file's type: the program to open it with ("gedit"), or
// nothing when the user cancels. The GUI shows its Open With dialog; tests answer from a script.
class OpenWithPrompter {
 public:
  virtual ~OpenWithPrompter() = default;
  virtual std::optional<std::string> ChooseProgram(const std::string& fullPath) = 0;
};

// How handing a file to the desktop ended; the caller tells the user.
enum class ViewOutcome {
  Opened,             // a program was started with the file
  CopyFailed,         // the viewing copy could not be made: nothing was opened
  NoProgramChosen,    // no application is registered and the user cancelled the Open With question
  ProgramNotStarted,  // the program chosen in the Open With question could not be started
  ShellFailed,        // the desktop's opener could not be started
};

struct ViewResult {
  ViewOutcome outcome = ViewOutcome::CopyFailed;
  std::string path;     // the viewing copy (empty when it could not be made)
  std::string program;  // the program chosen in the Open With question, if one was
};

// Hands a file to the desktop: the application registered for its type, else the program the prompter names.
ViewResult OpenWithShell(const std::string& fullPath, OpenWithPrompter& prompter);

// Copies inode `inode` (`size` bytes) as `name` (made safe) into `folderPath`, replacing an earlier copy of the
// same name without asking, then opens the copy through OpenWithShell. No options, filters or progress. A copy
// that cannot be created opens nothing (CopyFailed).
ViewResult OpenFileForViewing(const ext2::OpenVolume& volume, const std::string& folderPath, const std::string& name,
                              uint32_t inode, uint64_t size, OpenWithPrompter& prompter);

}  // namespace sm::recovery
