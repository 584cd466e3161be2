// folders.cpp --- resolving the program's folders from the registry and the environment.
#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>

#include "platform/invoking_user.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm {
namespace {

// An empty variable counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

}  // namespace

std::string UserHomeFolder() {
  if (const std::optional<InvokingUser>& user = ProcessInvokingUser()) return user->home;
  return EnvOr("HOME", "/tmp");
}

std::optional<std::string> InstallFolder() {
  auto value = RegistryStore().ReadValue(kInstallKey, kInstallValue);
  // An empty registered value is treated as if nothing were registered.
  if (value && !value->empty()) return value;
  // A first start after installing: nothing is registered yet, and the folder is where the install put it.
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return InstallFolderBeside(executable.string());
}

std::optional<std::string> InstallFolderBeside(const std::string& executable) {
  namespace fs = std::filesystem;
  // For an executable <prefix>/bin/x this forms <prefix>/bin/.. plus kInstalledFolder and
  // normalizes it lexically, without following links, to <prefix> plus kInstalledFolder.
  const fs::path folder = (fs::path(executable).parent_path() / ".." / kInstalledFolder).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return folder.string();
}

std::string UserStateFolder() {
  // Built on UserHomeFolder, so under pkexec or sudo the folder lands in the invoking user's home,
  // and CreateFoldersOfUser hands the new levels to that user.
  const std::string folder = EnvOr("XDG_STATE_HOME", UserHomeFolder() + "/.local/state") + "/salvagemeister";
  CreateFoldersOfUser(folder);
  return folder;
}

std::string DriveCRoot() {
  std::string root = EnvOr("SALVAGEMEISTER_DRIVE_C", "");
  if (root.empty()) root = EnvOr("XDG_DATA_HOME", UserHomeFolder() + "/.local/share") + "/salvagemeister/C";
  CreateFoldersOfUser(root);
  return root;
}

std::string DriveCPath(const std::string& windowsPath) {
  std::string rest = windowsPath;
  // Only "C:" or "c:" at the very start counts; "D:\a" comes back as "D:/a".
  bool onDriveC = rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':';
  if (onDriveC) rest = rest.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (!onDriveC) return rest;
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return JoinPath(DriveCRoot(), rest);
}

std::string TempFolder() {
  std::string folder = EnvOr("TMPDIR", "/tmp");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  // The join always has exactly one separator, whether neither side or both sides carry one:
  // ("a/", "/b") and ("a", "b") both give "a/b".
  if (folder.back() == '/') return folder + (name.front() == '/' ? name.substr(1) : name);
  return folder + (name.front() == '/' ? name : "/" + name);
}

}  // namespace sm
