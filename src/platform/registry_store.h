// registry_store.h --- the program's registry: keys holding named string values, kept in one text file.
//
// Key and value names compare without regard to case (ASCII). Every change rewrites the whole file atomically
// (temporary file, fsync, rename) while holding an exclusive flock on a lock file beside it, so the program and
// its helper programs never see a half-written store. The file lives at SALVAGEMEISTER_REGISTRY, else
// $XDG_CONFIG_HOME/salvagemeister/registry (~/.config/...).
//
// File format, one entry per line, fields escaped with \\, \t, \n and \r:
//   K<TAB>key                       a key (keys exist without values)
//   V<TAB>key<TAB>name<TAB>text     a value of a key
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sm {

class RegistryStore {
 public:
  // The store at the default location.
  RegistryStore();
  explicit RegistryStore(std::string path);

  static std::string DefaultPath();
  const std::string& path() const { return path_; }

  bool KeyExists(const std::string& key) const;
  // Creates the key (and its parent keys); true when it exists afterwards.
  bool CreateKey(const std::string& key);
  // Deletes a key that has no subkeys, with its values; false when it does not exist or has subkeys.
  bool DeleteKey(const std::string& key);
  // nullopt when the key or the value does not exist.
  std::optional<std::string> ReadValue(const std::string& key, const std::string& name) const;
  // Creates the key when needed. False only when the store cannot be written.
  bool WriteValue(const std::string& key, const std::string& name, const std::string& text);
  bool DeleteValue(const std::string& key, const std::string& name);

 private:
  struct Key {
    std::string name;                                 // as first written
    std::vector<std::pair<std::string, std::string>> values;  // in the order written
  };
  using Contents = std::map<std::string, Key>;  // by lower-cased key name

  bool Load(Contents* contents) const;
  bool Save(const Contents& contents) const;
  template <typename Change>
  bool Modify(Change change);

  std::string path_;
};

}  // namespace sm
