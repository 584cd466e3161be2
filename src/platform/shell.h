// shell.h --- handing a file to the desktop: the application registered for its type, or one the user names.
//
// The desktop's own tools do the work: `xdg-mime query filetype` gives the file's type, `xdg-mime query default`
// the application registered for it, and `xdg-open` opens the file with that application. They are found on the
// PATH, so tests put stand-ins there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sm {

// Runs `program` (searched on the PATH) with `arguments`, waits for it and returns what it wrote to stdout, or
// nullopt when it could not be started or did not exit with status 0.
std::optional<std::string> RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments);

// Starts `program` (searched on the PATH) with `arguments` and does not wait: the program may run as long as the
// user keeps the file open. It is detached, so it never lingers as a zombie. False when it cannot be started.
bool LaunchDetached(const std::string& program, const std::vector<std::string>& arguments);

// The type of a file ("text/plain"), or nullopt when the desktop cannot tell.
std::optional<std::string> FileMimeType(const std::string& path);

// The desktop entry registered for the file's type ("org.gnome.gedit.desktop"), or nullopt when none is.
std::optional<std::string> DefaultApplicationFor(const std::string& path);

enum class ShellOpenResult {
  Opened,         // handed to xdg-open
  NoAssociation,  // no application is registered for the file's type
  Failed,         // xdg-open could not be started
};

// The shell's "open": the application registered for the file's type opens it.
ShellOpenResult ShellOpen(const std::string& path);

}  // namespace sm
