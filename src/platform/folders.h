// folders.h --- the folders the program works in: install folder, the drive-C root, the temporary folder.
#pragma once

#include <optional>
#include <string>

namespace sm {

// The install folder registered under key "SalvagemeisterLinux", value "FilePath"; when none is registered, the
// installed program's own folder (InstallFolderBeside the running executable); nullopt when neither exists.
std::optional<std::string> InstallFolder();

// Where an install puts the install folder of the program at `executable`: <prefix>/lib/salvagemeister for
// <prefix>/bin/<program>. nullopt when that folder does not exist.
std::optional<std::string> InstallFolderBeside(const std::string& executable);

// The folder for the user's own files that outlive a run (the activity log when the install folder is read-only):
// $XDG_STATE_HOME/salvagemeister, else ~/.local/state/salvagemeister (UserHomeFolder). Created when missing.
std::string UserStateFolder();

// The user's home folder: that of the user behind pkexec or sudo when the program runs for one
// (ProcessInvokingUser), so that a run with administrator rights keeps the user's files, not root's; else $HOME,
// else /tmp.
std::string UserHomeFolder();

// The folder that stands in for the root of drive C: SALVAGEMEISTER_DRIVE_C, else
// $XDG_DATA_HOME/salvagemeister/C (~/.local/share/...). Created when missing.
std::string DriveCRoot();

// A path of the form "C:\a\b" (any case of the drive letter) turned into a path below DriveCRoot(); other
// texts only have their '\' separators turned into '/'.
std::string DriveCPath(const std::string& windowsPath);

// $TMPDIR, else /tmp; always ends without a '/'.
std::string TempFolder();

// "folder" + "/" + "name" without doubling the separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace sm
