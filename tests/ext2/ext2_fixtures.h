// ext2_fixtures.h --- helpers of the ext2 tests: a disk holding one file system, a recording observer, entry paths.
//
// Header-only because each test folder's binary is built from its *_test.cpp files alone.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ext2/analysis_observer.h"
#include "ext2/entry_tree.h"
#include "ext2/ext2_workspace.h"
#include "ext2/inode.h"
#include "ext2/quick_analysis.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/test_disks.h"

namespace sm::ext2::testing {

// The file system starts here on the test disks, so that every read is checked to be partition-relative.
inline constexpr uint32_t kPartitionStart = 2048;

// Records every visible effect of a worker, in order.
class RecordingObserver : public AnalysisObserver {
 public:
  void ShowProgressDisplay() override { events.push_back("ShowProgressDisplay"); }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void OnOpenFailed(const OpenOutcome& outcome) override {
    events.push_back("OpenFailed");
    failures.push_back(outcome);
  }
  void OnWalkEnded() override { events.push_back("WalkEnded"); }
  void OnLostSearchLinked() override { events.push_back("LostSearchLinked"); }
  void OnFolderTreeShown() override { events.push_back("FolderTreeShown"); }
  void OnAnalysisFinished() override { events.push_back("AnalysisFinished"); }
  void EnableFolderTree() override { events.push_back("EnableFolderTree"); }
  void FileListFilled() override { events.push_back("FileListFilled"); }
  void AppendLog(const std::string& text) override { log.push_back(text); }
  void OnLostSearchStep(LostSearchStep step, int percent) override { steps.emplace_back(step, percent); }

  std::vector<std::string> events;
  std::vector<std::pair<LostSearchStep, int>> steps;
  std::vector<std::string> statuses;
  std::vector<int> progress;
  std::vector<std::string> log;
  std::vector<OpenOutcome> failures;
};

// A disk image with the file system image `fsImage` copied in at kPartitionStart; made disk 0 of `env`.
inline std::string MakeDiskWith(sm::testing::TestEnvironment& env, const std::string& fsImage) {
  const std::string disk = env.File("disk.img");
  sm::testing::CreateSparseImage(disk, uint64_t{kPartitionStart} * 512 + std::filesystem::file_size(fsImage));
  sm::testing::CopyIntoImage(disk, kPartitionStart, fsImage);
  env.UseDisks({disk});
  return disk;
}

inline uint32_t PartitionSectors(const std::string& fsImage) {
  return static_cast<uint32_t>(std::filesystem::file_size(fsImage) / 512);
}

// Sets a file's (or a folder's) modification time without following symbolic links.
inline void SetMtime(const std::string& path, time_t mtime) {
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// What the walk should find for one path of a source tree.
struct Expected {
  bool isFolder = false;
  uint64_t size = 0;
  uint32_t mtime = 0;
};

// Every folder and every file that is not a symbolic link below `root`, by path relative to it ("a/b.txt").
inline std::map<std::string, Expected> ExpectedTree(const std::string& root) {
  std::map<std::string, Expected> expected;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(item.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) continue;
    Expected e;
    e.isFolder = S_ISDIR(st.st_mode);
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    e.mtime = static_cast<uint32_t>(st.st_mtime);
    expected[std::filesystem::relative(item.path(), root).string()] = e;
  }
  return expected;
}

// The path of an entry from the root, through its parents' records ("" when a parent has no record).
inline std::string EntryPath(const EntryTree& entries, const EntryNode& node) {
  std::string path = node.name;
  uint32_t parent = node.parentInode;
  for (int depth = 0; parent != kRootInode && depth < 1000; ++depth) {
    const int64_t position = entries.FindByInode(EntryKind::Folder, parent);
    if (position < 0) return "";
    const EntryNode& folder = entries.FolderList()[position];
    path = folder.name + "/" + path;
    parent = folder.parentInode;
  }
  return path;
}

// Runs the quick analysis of the test disk's partition.
inline OpenResult Analyse(Ext2Workspace& workspace, const std::string& fsImage, RecordingObserver& observer) {
  return RunQuickAnalysis(workspace, sm::testing::TestDisk(0), kPartitionStart, PartitionSectors(fsImage), observer)
      .result;
}

}  // namespace sm::ext2::testing

#include "ext2/block_list.h"

namespace sm::ext2::testing {

// The first `size` bytes of an inode's data as its block list gives them, holes read as zeros.
inline std::string ReadThroughBlockList(const OpenVolume& volume, uint32_t inode, uint64_t size) {
  BlockList blocks;
  LoadBlockList(volume, inode, blocks);
  if (blocks.isInline()) {
    const std::vector<uint8_t>& bytes = blocks.inlineBytes();
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(std::min<uint64_t>(size, bytes.size())));
  }
  std::string data;
  std::vector<uint8_t> block(volume.blockSize());
  for (uint64_t k = 0; k < blocks.size() && data.size() < size; ++k) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    if (blocks[k] != 0) ReadVolumeBlocks(volume, blocks[k], 1, block);
    data.append(block.begin(), block.end());
  }
  if (data.size() > size) data.resize(size);
  return data;
}

inline std::string FileContent(const std::string& path) {
  std::string data;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return data;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  fclose(f);
  return data;
}

}  // namespace sm::ext2::testing
