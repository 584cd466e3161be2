// shared_object.h --- loading an outside library and looking up one of its exports.
#pragma once

#include <memory>
#include <string>

namespace sm {

class SharedObject {
 public:
  ~SharedObject();
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;

  // Loads `fileName` from the install folder when one is registered and holds it, else through the library
  // search path. nullptr when it cannot be loaded.
  static std::unique_ptr<SharedObject> Load(const std::string& fileName);
  // Loads exactly `path`.
  static std::unique_ptr<SharedObject> LoadPath(const std::string& path);

  // The address of the export `name`, or nullptr.
  void* Lookup(const char* name) const;

 private:
  explicit SharedObject(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace sm
