// registry_store.cpp --- loading, changing and atomically replacing the registry file.
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "platform/invoking_user.h"

namespace sm {
namespace {

// Each byte goes to tolower as an unsigned char, so bytes above 127 are passed as valid
// non-negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Backslash is doubled first so that Unescape can tell an escape from a literal backslash; tab and
// newline are escaped because they separate fields and lines in the file.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// A backslash before any other character yields that character, and a lone backslash at the end is
// kept; for example the text a\tb becomes a, a tab, b.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream ss(line);
  std::string field;
  while (std::getline(ss, field, '\t')) fields.push_back(Unescape(field));
  // getline yields no field after a final tab, so "V<TAB>k<TAB>n<TAB>" would give three fields;
  // the added empty one makes it a value with empty text.
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

// Keys use '\' as separator; "A\\B" and "A\B" name the same key.
std::string NormalizeKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    // Leading backslashes and runs of them are dropped, and trailing ones are removed below, so
    // "\A\\B\" becomes "A\B".
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Holds an exclusive flock on "<store>.lock" for its lifetime.
class StoreLock {
 public:
  // The lock is taken on a separate file because Save replaces the store by rename, which would
  // leave a lock on the store itself attached to the old file. When open fails, ok() is false and
  // no change is made.
  explicit StoreLock(const std::string& storePath) {
    CreateFoldersOfUser(std::filesystem::path(storePath).parent_path().string());
    fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) GiveToInvokingUser(storePath + ".lock", fd_);
    // flock blocks until any other process holding the lock releases it.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

RegistryStore::RegistryStore() : RegistryStore(DefaultPath()) {}
RegistryStore::RegistryStore(std::string path) : path_(std::move(path)) {}

std::string RegistryStore::DefaultPath() {
  // A non-empty SALVAGEMEISTER_REGISTRY overrides every other location.
  if (const char* env = std::getenv("SALVAGEMEISTER_REGISTRY"); env && *env) return env;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    config = xdg;
  else
    config = UserHomeFolder() + "/.config";
  return config + "/salvagemeister/registry";
}

bool RegistryStore::Load(Contents* contents) const {
  contents->clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return true;  // a missing store is an empty one
  std::string line;
  while (std::getline(in, line)) {
    auto fields = SplitTabs(line);
    if (fields.size() >= 2 && fields[0] == "K") {
      std::string key = NormalizeKey(fields[1]);
      // Entries are found by lower-cased name, and the first spelling read is kept, so repeated K
      // lines for one key merge into one entry.
      auto& entry = (*contents)[Lower(key)];
      if (entry.name.empty()) entry.name = key;
    } else if (fields.size() >= 4 && fields[0] == "V") {
      std::string key = NormalizeKey(fields[1]);
      auto& entry = (*contents)[Lower(key)];
      if (entry.name.empty()) entry.name = key;
      // Values are appended as read; two V lines with the same name both stay, and ReadValue
      // returns the first.
      entry.values.emplace_back(fields[2], fields[3]);
    }
  }
  return true;
}

bool RegistryStore::Save(const Contents& contents) const {
  // The temporary file sits beside the store, on the same file system, so the rename below
  // replaces the store in one step.
  const std::string temp = path_ + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  GiveToInvokingUser(temp, fd);  // the store replaced by this file stays the user's
  std::string text;
  // The map is ordered by lower-cased name, so a parent such as "a" is written before its child
  // "a\b".
  for (const auto& [lower, key] : contents) {
    text += "K\t" + Escape(key.name) + "\n";
    for (const auto& [name, value] : key.values)
      text += "V\t" + Escape(key.name) + "\t" + Escape(name) + "\t" + Escape(value) + "\n";
  }
  size_t done = 0;
  // write may take fewer bytes than asked, so it loops; a result of 0 counts as failure, as does
  // an error.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // fsync comes before the rename so that the new name never points at data not yet on disk; a
  // failing close also counts as failure.
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

template <typename Change>
bool RegistryStore::Modify(Change change) {
  // The lock is held from Load through Save, so two processes changing the store cannot both start
  // from the same old contents and lose one change.
  StoreLock lock(path_);
  if (!lock.ok()) return false;
  Contents contents;
  Load(&contents);
  bool changed = false;
  bool result = change(contents, changed);
  // The file is rewritten only when the change reports that it changed something.
  if (changed && !Save(contents)) return false;
  return result;
}

bool RegistryStore::KeyExists(const std::string& key) const {
  Contents contents;
  Load(&contents);
  // No lock is taken: because Save renames a complete file into place, a reader sees either the
  // whole old store or the whole new one.
  return contents.count(Lower(NormalizeKey(key))) > 0;
}

bool RegistryStore::CreateKey(const std::string& key) {
  const std::string normalized = NormalizeKey(key);
  // A key made only of backslashes normalizes to an empty name and is refused.
  if (normalized.empty()) return false;
  return Modify([&](Contents& contents, bool& changed) {
    // Parent keys come into being with their child, as they do in a registry.
    size_t pos = 0;
    while (true) {
      // For "A\B\C" the loop creates "A", then "A\B", then "A\B\C", each only if it is missing.
      pos = normalized.find('\\', pos);
      std::string part = pos == std::string::npos ? normalized : normalized.substr(0, pos);
      auto& entry = contents[Lower(part)];
      if (entry.name.empty()) {
        entry.name = part;
        changed = true;
      }
      if (pos == std::string::npos) break;
      ++pos;
    }
    return true;
  });
}

bool RegistryStore::DeleteKey(const std::string& key) {
  const std::string lower = Lower(NormalizeKey(key));
  return Modify([&](Contents& contents, bool& changed) {
    auto it = contents.find(lower);
    if (it == contents.end()) return false;
    // The trailing backslash in the prefix keeps a key such as "ab" from counting as a subkey of
    // "a".
    const std::string prefix = lower + "\\";
    for (const auto& [name, entry] : contents)
      if (name.compare(0, prefix.size(), prefix) == 0) return false;
    contents.erase(it);
    changed = true;
    return true;
  });
}

std::optional<std::string> RegistryStore::ReadValue(const std::string& key, const std::string& name) const {
  Contents contents;
  Load(&contents);
  auto it = contents.find(Lower(NormalizeKey(key)));
  if (it == contents.end()) return std::nullopt;
  for (const auto& [valueName, text] : it->second.values)
    if (EqualNoCase(valueName, name)) return text;
  return std::nullopt;
}

bool RegistryStore::WriteValue(const std::string& key, const std::string& name, const std::string& text) {
  // The key is created in one locked pass and the value written in a second one, so the lock is
  // released between the two.
  if (!CreateKey(key)) return false;
  const std::string lower = Lower(NormalizeKey(key));
  return Modify([&](Contents& contents, bool& changed) {
    auto& entry = contents[lower];
    // The store is rewritten even when the value already holds the same text.
    changed = true;
    for (auto& [valueName, value] : entry.values) {
      if (EqualNoCase(valueName, name)) {
        value = text;
        return true;
      }
    }
    entry.values.emplace_back(name, text);
    return true;
  });
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  const std::string lower = Lower(NormalizeKey(key));
  return Modify([&](Contents& contents, bool& changed) {
    auto it = contents.find(lower);
    if (it == contents.end()) return false;
    auto& values = it->second.values;
    // Only the first value with a matching name is removed.
    for (auto v = values.begin(); v != values.end(); ++v) {
      if (EqualNoCase(v->first, name)) {
        values.erase(v);
        changed = true;
        return true;
      }
    }
    return false;
  });
}

}  // namespace sm
