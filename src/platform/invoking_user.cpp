// invoking_user.cpp --- finding the user behind pkexec or sudo, and handing them what the program creates.
#include "platform/invoking_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace sm {
namespace {

std::optional<uid_t> UidFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  unsigned long value = 0;
  const char* end = text + std::char_traits<char>::length(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // Rejects 0, so a root-to-root run has no invoking user, and also (uid_t)-1, which chown reads
  // as "leave unchanged"; a number with trailing text fails too.
  if (ec != std::errc() || ptr != end || value == 0 || value > static_cast<unsigned long>(static_cast<uid_t>(-2)))
    return std::nullopt;
  return static_cast<uid_t>(value);
}

std::filesystem::path Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::filesystem::path(path).lexically_normal();
  // weakly_canonical resolves the links in the part of the path that exists and appends the rest
  // lexically; any error falls back to a purely lexical absolute path.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

}  // namespace

std::optional<InvokingUser> FindInvokingUser(uid_t effectiveUid) {
  if (effectiveUid != 0) return std::nullopt;
  std::optional<uid_t> uid = UidFromEnvironment("PKEXEC_UID");
  if (!uid) uid = UidFromEnvironment("SUDO_UID");
  if (!uid) return std::nullopt;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  // A home folder that is not absolute could not be compared by IsInFolder, so such an entry
  // counts as no user at all.
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return InvokingUser{*uid, found->pw_gid, found->pw_dir};
}

const std::optional<InvokingUser>& ProcessInvokingUser() {
  // A function-local static, so the lookup runs once, thread-safely, on first use; later changes
  // to the environment or the effective uid are not seen.
  static const std::optional<InvokingUser> user = FindInvokingUser(::geteuid());
  return user;
}

bool IsInFolder(const std::string& path, const std::string& folder) {
  // A link is judged by where it lies, not by where it leads: only the folders above the last name are resolved.
  const std::filesystem::path given = std::filesystem::path(path).lexically_normal();
  const std::filesystem::path name = given.filename();
  const std::filesystem::path p =
      name.empty() || name == "." || name == ".."
          ? Resolved(path)
          : Resolved(given.parent_path().empty() ? "." : given.parent_path().string()) / name;
  const std::filesystem::path f = Resolved(folder);
  auto pi = p.begin(), fi = f.begin();
  // An element-wise prefix test: "/home/anna" fails against "/home/ann" because "anna" != "ann";
  // an empty element, which a trailing '/' in the folder leaves at the end, ends the comparison.
  for (; fi != f.end() && !fi->empty(); ++fi, ++pi)
    if (pi == p.end() || *pi != *fi) return false;
  return true;
}

bool GiveToUser(const InvokingUser& user, const std::string& path, int fd) {
  // For a path outside the home, nothing is done, and that counts as success.
  if (!IsInFolder(path, user.home)) return true;
  return (fd >= 0 ? ::fchown(fd, user.uid, user.gid) : ::lchown(path.c_str(), user.uid, user.gid)) == 0;
}

void GiveToInvokingUser(const std::string& path, int fd) {
  if (const std::optional<InvokingUser>& user = ProcessInvokingUser()) (void)GiveToUser(*user, path, fd);
}

bool CreateFoldersOfUser(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // The missing levels, outermost first, so each one is handed over as it comes into being.
  std::vector<fs::path> missing;
  fs::path start = fs::path(folder).lexically_normal();
  if (start.filename().empty()) start = start.parent_path();  // "a/b/" is the folder "a/b"
  // Tracing "/home/ann/.local/state/x" with only "/home/ann/.local" present: missing holds x then
  // state, and mkdir makes state then x. The root check stops the walk when no level exists.
  for (fs::path p = start; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Only folders this call actually made are handed over; a failed mkdir is not reported here,
    // because the final directory check decides the result.
    if (::mkdir(it->c_str(), 0777) == 0) GiveToInvokingUser(it->string());
  }
  return fs::is_directory(folder, ec);
}

}  // namespace sm
