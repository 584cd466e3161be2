// Files deleted by the running kernel through a loop mount (mkfs, mount, write, sync, unmount, mount, rm -r,
// sync, unmount), then searched for on the image: what the kernel left in the journal comes back bit-exact under
// its own path. Needs root and loop devices; skipped where mounting is not allowed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>

#include "ext2/journal_lost_search.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "journal_deletion_fixture.h"
#include "journal_search_helpers.h"

namespace sm::ext2 {
namespace {

namespace fs = std::filesystem;

// A loop device and a mount point of one test, let go of whatever happens: unmounted and detached on every way
// out, so no device stays attached to a deleted image.
class LoopMount {
 public:
  LoopMount(std::string image, std::string point) : image_(std::move(image)), point_(std::move(point)) {
    fs::create_directories(point_);
  }
  ~LoopMount() {
    Unmount();
    if (!device_.empty()) sm::testing::RunCommand("losetup -d " + device_ + " 2>/dev/null");
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  // False (with why in `error`) when no loop device or mount is allowed here.
  bool Mount(std::string& error) {
    if (device_.empty()) {
      std::string out;
      if (sm::testing::RunCommand("losetup --find --show " + image_ + " 2>&1", &out) != 0) {
        error = "losetup: " + out;
        return false;
      }
      device_ = std::regex_replace(out, std::regex("\\s+$"), "");
    }
    std::string out;
    if (sm::testing::RunCommand("mount " + device_ + " " + point_ + " 2>&1", &out) != 0) {
      error = "mount: " + out;
      return false;
    }
    mounted_ = true;
    return true;
  }
  void Unmount() {
    if (!mounted_) return;
    sm::testing::RunCommand("umount " + point_ + " 2>/dev/null");
    mounted_ = false;
  }
  // Detached once the kernel is done with it, so the image is read as the kernel left it.
  void Detach() {
    Unmount();
    if (!device_.empty()) sm::testing::RunCommand("losetup -d " + device_ + " 2>/dev/null");
    device_.clear();
  }

 private:
  std::string image_, point_, device_;
  bool mounted_ = false;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct MountCase {
  std::string fsType;
  uint32_t blockSize;
  bool inlineData = false;  // small files and folders kept in their inode records
};

class JournalLoopMountTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(JournalLoopMountTest, FilesTheKernelDeletedComeBackUnderTheirPaths) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop mounts need root";
  const MountCase c = GetParam();
  sm::testing::TempDir dir;
  const std::string image = dir.File("fs.img");
  sm::testing::ExtFsOptions options;
  options.fsType = c.fsType;
  options.blockSize = c.blockSize;
  options.inodeSize = 256;
  options.sizeBytes = 32u << 20;
  if (c.inlineData) options.extraArgs = {"-O inline_data"};
  sm::testing::MakeExtFileSystem(image, options);

  // Small, past the twelve direct blocks (and on 1 KiB blocks into the double-indirect range), with a hole, and a
  // folder with files of its own.
  std::map<std::string, std::string> files = {
      {"docs/small.txt", "a small file\n"},
      {"docs/big.bin", sm::testing::PatternBytes(300000, 41)},
      {"docs/sub/a.txt", "in the folder below\n"},
      {"docs/sub/b.bin", sm::testing::PatternBytes(50000, 42)},
  };
  std::string holey = sm::testing::PatternBytes(10000, 43);
  holey.resize(100000, '\0');
  holey += sm::testing::PatternBytes(10000, 44);
  files["docs/holey.bin"] = holey;
  // Symbolic links come back as files that hold their target: a short one in the inode, a long one in a block.
  const std::map<std::string, std::string> links = {{"docs/link", "../elsewhere/file.txt"},
                                                    {"docs/sub/far", "/" + std::string(150, 'x') + "/end"}};
  files.insert(links.begin(), links.end());

  LoopMount mount(image, dir.File("mnt"));
  std::string error;
  if (!mount.Mount(error)) GTEST_SKIP() << error;
  const fs::path root = dir.File("mnt");
  fs::create_directories(root / "docs/sub");
  for (const auto& [path, bytes] : files) {
    if (path == "docs/holey.bin" || links.count(path)) continue;
    WriteFile(root / path, bytes);
  }
  for (const auto& [path, target] : links) fs::create_symlink(target, root / path);
  {
    // Written around the hole, so no block is allocated for it.
    std::ofstream out(root / "docs/holey.bin", std::ios::binary);
    out.write(holey.data(), 10000);
    out.seekp(100000);
    out.write(holey.data() + 100000, 10000);
  }
  WriteFile(root / "kept.txt", "kept\n");
  sm::testing::RunCommand("sync");
  mount.Unmount();
  if (c.inlineData) {
    // The folder below is small enough to be kept in its inode: its names are only in the record's copies.
    const std::string stat = sm::testing::RunDebugfs(image, {"stat /docs/sub"}, false);
    ASSERT_NE(stat.find("Size of inline data"), std::string::npos) << stat;
  }
  ASSERT_TRUE(mount.Mount(error)) << error;
  fs::remove_all(root / "docs");
  sm::testing::RunCommand("sync");
  mount.Detach();

  JournalSearch search;
  search.Run(image);
  const Ext2Workspace& ws = search.workspace;
  const auto paths = FilesByPath(ws.entries);
  size_t underPath = 0, bitExact = 0;
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    const auto it = paths.find(std::string(kDeletedFilesName) + "/" + path);
    if (it == paths.end()) continue;
    ++underPath;
    const JournalRecoveredFile* file = ws.journalFiles.Find(it->second->inode);
    ASSERT_NE(file, nullptr);
    // Whatever came back whole is the file's own bytes: never another's under its name.
    if (file->state == JournalFileState::Whole) EXPECT_TRUE(ReadRecovered(ws.volume, *file) == bytes);
    bitExact += file->state == JournalFileState::Whole && ReadRecovered(ws.volume, *file) == bytes;
  }
  std::cout << "[ loop mount " << c.fsType << " " << c.blockSize << (c.inlineData ? " inline_data" : "") << " ] "
            << bitExact << " of " << files.size() << " bit-exact under their own paths (" << underPath
            << " named; journal: " << ws.journalFiles.filesWhole << " whole, " << ws.journalFiles.filesPartial
            << " partial, " << ws.journalFiles.filesOverwritten << " overwritten)\n";
  RecordProperty("bit_exact", static_cast<int>(bitExact));
  // The kernel of this machine leaves every live copy in the journal of so small and quiet a volume.
  EXPECT_EQ(bitExact, files.size()) << ::testing::PrintToString(paths);
  EXPECT_TRUE(paths.count("kept.txt"));
}

INSTANTIATE_TEST_SUITE_P(Kernel, JournalLoopMountTest,
                         ::testing::Values(MountCase{"ext4", 4096}, MountCase{"ext4", 1024}, MountCase{"ext3", 1024},
                                           MountCase{"ext3", 4096}, MountCase{"ext4", 4096, true}),
                         [](const auto& info) {
                           return info.param.fsType + "_" + std::to_string(info.param.blockSize) + "Block" +
                                  (info.param.inlineData ? "InlineData" : "");
                         });

}  // namespace
}  // namespace sm::ext2
