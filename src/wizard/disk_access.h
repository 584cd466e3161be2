// disk_access.h --- disks this user may not read, and restarting the program with administrator rights through
// pkexec: what is offered when, and what the user is told.
//
// A desktop user does not run the whole GUI as root by habit: the program starts with the user's rights, marks
// the disks it cannot open and offers to restart itself through pkexec, whose polkit action (installed with the
// program) keeps the display.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sm::wizard {

inline constexpr const char* kNoPermissionText = "no permission to read this disk";
inline constexpr const char* kRunAsAdministratorCaption = "Run as &Administrator";

// What decides whether a restart with administrator rights can be offered. Read from the process by
// CurrentAdminEnvironment; tests make their own.
struct AdminEnvironment {
  bool root = false;        // the effective user is root already
  std::string pkexecPath;   // the pkexec program; empty when there is none
  std::string programPath;  // this program's executable
};

AdminEnvironment CurrentAdminEnvironment();

// The first executable `name` in the folders of `pathList` (':'-separated); empty when there is none.
std::string FindProgramOnPath(const std::string& name, const std::string& pathList);

enum class AdminOffer { Offered, AlreadyRoot, PkexecMissing };
AdminOffer DecideAdminOffer(const AdminEnvironment& environment);

// pkexec, the program, then "--disk PATH" for each of `disks` when the list was given to this run (pkexec hands
// the program a clean environment, so a list given through the environment must travel as arguments).
std::vector<std::string> AdminRestartCommand(const AdminEnvironment& environment,
                                             const std::vector<std::string>& disks);

// A disk of the list that this user may not open.
struct UnreadableDisk {
  size_t number = 0;
  std::string path;
};

// The errno of opening `path` for reading (0 when it opens). Tests give their own.
using OpenErrorProbe = std::function<int(const std::string& path)>;
int OpenErrorOf(const std::string& path);

// The disks of `paths` (disk N is entry N) that refuse this user for lack of rights; other failures (a missing
// device) are not a matter of rights.
std::vector<UnreadableDisk> FindUnreadableDisks(const std::vector<std::string>& paths, const OpenErrorProbe& probe);

// What a marked disk item says: "no permission to read this disk (/dev/sda)".
std::string UnreadableDiskNote(const UnreadableDisk& disk);

// Said once after the disks are listed: which disks cannot be read, that administrator rights are needed, and
// what to do about it under `offer`.
std::string UnreadableDisksMessage(const std::vector<UnreadableDisk>& disks, AdminOffer offer);

// The details list of a marked disk, one row each; the row at kUnreadableDiskStateRow says its state.
inline constexpr size_t kUnreadableDiskStateRow = 2;
std::vector<std::string> UnreadableDiskDetails(const UnreadableDisk& disk, AdminOffer offer);

// Said when the command cannot be carried out: pkexec missing, already root.
std::string AdminOfferRefusalText(AdminOffer offer);

// Said when pkexec did not run the program: its exit status (126 the password dialog was dismissed, 127 not
// authorised), or -1 when it could not be started.
std::string AdminRestartFailedText(int status);

}  // namespace sm::wizard
