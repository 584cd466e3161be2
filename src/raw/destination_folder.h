// destination_folder.h --- making sure a scan's destination folder takes files before anything is read.
#pragma once

#include <string>

namespace sm::raw {

// Makes sure files can be created in `folder`: a probe file is created and removed; when that fails the folder
// is created (one level) and probed again. False when no file can be created in it.
bool PrepareDestinationFolder(const std::string& folder);

}  // namespace sm::raw
