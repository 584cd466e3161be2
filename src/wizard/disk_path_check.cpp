// disk_path_check.cpp --- looking for the named disks before the wizard lists them.
#include "wizard/disk_path_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sm::wizard {

std::optional<std::string> MissingDisksMessage(const std::vector<std::string>& paths) {
  std::string lines;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) continue;
    lines += "\n" + path + ": " + std::strerror(errno);
  }
  if (lines.empty()) return std::nullopt;
  return "These disks or disk images cannot be found, so they are not listed:" + lines;
}

}  // namespace sm::wizard
