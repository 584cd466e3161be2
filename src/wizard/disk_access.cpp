// disk_access.cpp --- disks this user may not read, and the restart through pkexec.
#include "wizard/disk_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "disk/disk_store.h"

namespace sm::wizard {

std::string FindProgramOnPath(const std::string& name, const std::string& pathList) {
  std::string_view rest = pathList;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    // An empty entry would mean the current folder: no place to look for a program that grants rights.
    if (!folder.empty()) {
      const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

AdminEnvironment CurrentAdminEnvironment() {
  AdminEnvironment environment;
  environment.root = ::geteuid() == 0;
  const char* path = std::getenv("PATH");
  // pkexec lives in /usr/bin; a desktop session's PATH may lack it, so that folder is looked at as well.
  environment.pkexecPath = FindProgramOnPath("pkexec", std::string(path ? path : "") + ":/usr/bin:/bin");
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) environment.programPath.assign(buffer, static_cast<size_t>(length));
  return environment;
}

AdminOffer DecideAdminOffer(const AdminEnvironment& environment) {
  if (environment.root) return AdminOffer::AlreadyRoot;
  if (environment.pkexecPath.empty() || environment.programPath.empty()) return AdminOffer::PkexecMissing;
  return AdminOffer::Offered;
}

std::vector<std::string> AdminRestartCommand(const AdminEnvironment& environment,
                                             const std::vector<std::string>& disks) {
  std::vector<std::string> command{environment.pkexecPath, environment.programPath};
  for (const std::string& disk : disks) {
    command.push_back("--disk");
    command.push_back(disk);
  }
  return command;
}

int OpenErrorOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

std::vector<UnreadableDisk> FindUnreadableDisks(const std::vector<std::string>& paths, const OpenErrorProbe& probe) {
  std::vector<UnreadableDisk> disks;
  for (size_t n = 0; n < paths.size() && n < kMaxListedDisks; ++n) {
    const int error = probe(paths[n]);
    if (error == EACCES || error == EPERM) disks.push_back({n, paths[n]});
  }
  return disks;
}

std::string UnreadableDiskNote(const UnreadableDisk& disk) {
  return std::string(kNoPermissionText) + " (" + disk.path + ")";
}

namespace {

std::string WhatToDo(AdminOffer offer) {
  switch (offer) {
    case AdminOffer::Offered:
      return "Choose \"Run as Administrator\" to start Salvagemeister again with administrator rights (you will be "
             "asked for an administrator's password).";
    case AdminOffer::PkexecMissing:
      return "pkexec is not installed, so Salvagemeister cannot restart itself with administrator rights: install "
             "it (Debian package pkexec), or start Salvagemeister as administrator.";
    case AdminOffer::AlreadyRoot:
      return "Salvagemeister already runs with administrator rights: the disk refuses even the administrator.";
  }
  return {};
}

}  // namespace

std::string UnreadableDisksMessage(const std::vector<UnreadableDisk>& disks, AdminOffer offer) {
  std::string names;
  for (size_t i = 0; i < disks.size(); ++i) {
    if (i > 0) names += i + 1 == disks.size() ? " and " : ", ";
    names += DiskLabel(disks[i].number) + " (" + disks[i].path + ")";
  }
  const bool one = disks.size() == 1;
  return "Salvagemeister has no permission to read " + names + ". Reading " + (one ? "this disk" : "these disks") +
         " needs administrator rights; " + (one ? "it is" : "they are") + " marked in the disk list.\n\n" +
         WhatToDo(offer);
}

std::vector<std::string> UnreadableDiskDetails(const UnreadableDisk& disk, AdminOffer offer) {
  // In the form of the details of a disk that can be read ("Model   : ...").
  std::vector<std::string> rows{"Physical Disk Number : " + std::to_string(disk.number), "Path   : " + disk.path,
                                std::string("State   : ") + kNoPermissionText,
                                "Reading it needs administrator rights."};
  if (offer == AdminOffer::Offered) rows.push_back("Options > Run as Administrator restarts Salvagemeister with them.");
  if (offer == AdminOffer::PkexecMissing)
    rows.push_back("pkexec is not installed: start Salvagemeister as administrator.");
  return rows;
}

std::string AdminOfferRefusalText(AdminOffer offer) {
  switch (offer) {
    case AdminOffer::AlreadyRoot:
      return "Salvagemeister already runs with administrator rights.";
    case AdminOffer::PkexecMissing:
      return "Salvagemeister cannot restart itself with administrator rights: pkexec is not installed (Debian "
             "package pkexec). Start it as administrator instead.";
    case AdminOffer::Offered:
      break;
  }
  return {};
}

std::string AdminRestartFailedText(int status) {
  std::string why;
  if (status < 0)
    why = "pkexec could not be started.";
  else if (status == 126)
    why = "The administrator's password was not given.";
  else if (status == 127)
    why = "pkexec refused: not authorised, or no authentication agent is running in this session.";
  else
    why = "pkexec ended with status " + std::to_string(status) + ".";
  return "Salvagemeister could not be restarted with administrator rights. " + why +
         "\n\nIt goes on without them; disks marked \"" + kNoPermissionText + "\" cannot be read.";
}

}  // namespace sm::wizard
