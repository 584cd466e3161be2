// disk_path_check.h --- the disks named on the command line that are not there, said before the disk tree shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sm::wizard {

// The message for the named disks or images that do not exist (each with the reason), or nullopt when all of
// them do. Without it a mistyped --disk gives an empty disk tree and no word why.
std::optional<std::string> MissingDisksMessage(const std::vector<std::string>& paths);

}  // namespace sm::wizard
