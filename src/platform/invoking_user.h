// invoking_user.h --- the user behind a run with administrator rights (through pkexec or sudo): the program keeps
// its own files in that user's folders, and what it writes into them belongs to that user, not to root.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace sm {

struct InvokingUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;  // from the user's passwd entry
};

// The user a root process runs for: PKEXEC_UID (pkexec), else SUDO_UID (sudo), with the group and home folder of
// that user's passwd entry. nullopt when `effectiveUid` is not root, when neither variable holds a number other
// than 0, or when the user has no passwd entry.
std::optional<InvokingUser> FindInvokingUser(uid_t effectiveUid);

// FindInvokingUser for this process, looked up once.
const std::optional<InvokingUser>& ProcessInvokingUser();

// True when `path` is `folder` or lies below it, compared as absolute paths with the links above the path's last
// name resolved as far as they exist ("/home/ann/x" lies in "/home/ann", "/home/anna" does not; a link in the
// folder lies in it wherever it leads).
bool IsInFolder(const std::string& path, const std::string& folder);

// Hands `path` (a file or folder the program has just created; a link is not followed) to `user` when it lies
// in the user's home folder. `fd` (-1 for none) is an open descriptor of `path`, used in place of the path so
// that the very file created is the one handed over. False when it should have been handed over and could not be.
bool GiveToUser(const InvokingUser& user, const std::string& path, int fd = -1);

// GiveToUser for ProcessInvokingUser(), when there is one.
void GiveToInvokingUser(const std::string& path, int fd = -1);

// Creates `folder` and any missing folders above it; each one created is handed to the invoking user (when it
// lies in their home). False when `folder` is not a folder afterwards.
bool CreateFoldersOfUser(const std::string& folder);

}  // namespace sm
