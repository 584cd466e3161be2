// destination_folders.h --- the folders below a save run's destination, opened one level at a time, never through
// a link, and the names already given out in each of them.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sm::recovery {

// Deeper folders than this are refused: each open level holds a descriptor.
inline constexpr size_t kMaxFolderDepth = 512;

// Where a save run writes. The destination itself is the user's own path and is opened as given; every folder below
// it is made and opened relative to its parent's descriptor with O_NOFOLLOW, so a link planted in the destination
// (or a file standing where a folder belongs) stops that folder instead of leading the writes elsewhere.
class DestinationFolders {
 public:
  DestinationFolders() = default;
  ~DestinationFolders();
  DestinationFolders(const DestinationFolders&) = delete;
  DestinationFolders& operator=(const DestinationFolders&) = delete;

  // Opens the destination folder (`path`, ending in '/'); false when it is not a folder. Forgets the last run.
  bool OpenRoot(const std::string& path);

  struct Opened {
    int fd = -1;              // the folder, or -1
    int error = 0;            // errno of the failure
    std::string failedPath;   // the folder that could not be made or opened (the folder asked for, or one above it)
    bool newFailure = false;  // true the first time that folder fails; later asks for it or below it say false
    // The folder was made by this run: nothing stands in it but what this run put there, all under names
    // ClaimName gave out, so a name claimed there needs no look for an existing entry.
    bool madeByThisRun = false;
  };
  // The folder `components` below the destination (empty: the destination), each level made when missing. The
  // descriptors of the last folder's chain are kept, so consecutive files of a folder cost nothing and a walk from
  // a folder to its child opens one level.
  Opened Open(const std::vector<std::string>& components);

  // A name for `wanted` inside the folder `folderPath` that no other entry of this run has been given there:
  // `wanted` itself, else "name~2", "name~3", ... (before the extension: "a_b~2.txt").
  std::string ClaimName(const std::string& folderPath, const std::string& wanted);

 private:
  struct Level {
    std::string name;
    int fd;
  };
  void CloseFrom(size_t level);

  std::string rootPath_;
  int rootFd_ = -1;
  std::vector<Level> chain_;
  std::unordered_set<std::string> failed_;
  std::unordered_set<std::string> made_;  // paths of the folders this run made
  std::unordered_map<std::string, std::unordered_set<std::string>> claimed_;
};

// `name` with "~n" added before its extension (the text after the last '.', when the '.' is not the first
// character): NumberedName("a_b.txt", 2) is "a_b~2.txt", NumberedName("col_1", 3) is "col_1~3".
std::string NumberedName(const std::string& name, unsigned n);

}  // namespace sm::recovery
