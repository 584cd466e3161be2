// disk32_library.cpp --- loading disk32.dll and telling the platform family.
#include "disk/disk32_library.h"

#include "disk/read_disk32.h"
#include "platform/folders.h"
#include "platform/platform_version.h"

namespace sm {

// An empty folder skips the path-based load, so only the bare library name is tried, and whatever
// the search resolves wins.
std::unique_ptr<SharedObject> LoadDisk32(const std::string& installFolder) {
  std::unique_ptr<SharedObject> library;
  if (!installFolder.empty()) library = SharedObject::LoadPath(JoinPath(installFolder, kDisk32Library));
  if (!library) library = SharedObject::Load(kDisk32Library);
  return library;
}

char PlatformFamilyOfVersion() {
  auto version = QueryPlatformVersion();
  // A version that cannot be read gives 'N'; otherwise parity alone decides: identifier 1 or 3
  // gives 'F', 2 gives 'N'.
  return version && (version->platformId % 2) == 1 ? 'F' : 'N';
}

}  // namespace sm
