// disk32_library.h --- finding disk32.dll, the same way for the disk enumeration and for reading.
#pragma once

#include <memory>
#include <string>

#include "platform/shared_object.h"

namespace sm {

// `installFolder`'s copy when the folder is given and holds one, else the registered install folder's, else the
// library search path's. nullptr when none can be loaded.
std::unique_ptr<SharedObject> LoadDisk32(const std::string& installFolder);

// 'F' (the 95/98/Me family, read through disk32.dll) when the platform identifier is odd, else 'N' (also when the
// version cannot be read).
char PlatformFamilyOfVersion();

}  // namespace sm
