// shared_object.cpp --- dlopen behind SharedObject.
#include "platform/shared_object.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/folders.h"

namespace sm {

SharedObject::~SharedObject() {
  if (handle_) ::dlclose(handle_);
}

std::unique_ptr<SharedObject> SharedObject::LoadPath(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::unique_ptr<SharedObject>(new SharedObject(handle));
}

std::unique_ptr<SharedObject> SharedObject::Load(const std::string& fileName) {
  // dlopen of a bare name searches only the library path, so the install folder's copy is tried by full path.
  if (auto folder = InstallFolder()) {
    std::string path = JoinPath(*folder, fileName);
    if (::access(path.c_str(), F_OK) == 0) return LoadPath(path);
  }
  return LoadPath(fileName);
}

void* SharedObject::Lookup(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace sm
