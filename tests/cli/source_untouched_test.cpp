// Every command of salvagemeister-cli reads its disk and never changes it: content and modification time stay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

// Fingerprint of the disk image taken before and after each command; the defaulted == compares
// both fields, so a command that writes back identical bytes still fails the check by moving the
// modification time.
struct FileStamp {
  std::string sha256;
  int64_t mtimeNs;
  bool operator==(const FileStamp&) const = default;
};

FileStamp Stamp(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The modification time is flattened into one nanosecond count, e.g. 5 s and 20 ns give
  // 5000000020.
  return {testing::FileSha256(path), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST(SourceUntouchedTest, NoCommandChangesTheDiskImage) {
  testing::TestEnvironment env;
  const std::string tree = env.File("tree");
  testing::WriteTreeFile(tree, "docs/a.txt", "alpha");
  testing::WriteTreeFile(tree, "docs/b.doc", std::string(3000, 'b'));
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 4 << 20;
  options.blocksPerGroup = 1024;
  testing::MakeExtFileSystem(env.File("fs.img"), options);
  // Deleting a.txt leaves a lost file behind, so the --lost listing, the lost recovery and carving
  // have something to read.
  testing::RunDebugfs(env.File("fs.img"), {"rm /docs/a.txt"});
  const std::string image = testing::MakeSinglePartitionDisk(env.File("disk.img"), env.File("fs.img"));
  const FileStamp before = Stamp(image);

  const std::string cli = testing::BuildDir() + "/src/cli/salvagemeister-cli --disk " + image + " ";
  const std::string state = env.File("state.sav");
  const std::string commands[] = {
      "partitions",
      "partitions --search more",
      "partitions --search whole",
      "disks",
      "ls --partition 0 --lost --recursive --save-state " + state,
      "ls --state " + state,
      "tree --partition 0",
      "recover --partition 0 --lost --to " + env.File("out"),
      "carve --to " + env.File("carved"),
      "--fail-sectors 2050-2100 --on-bad-sector retry-all recover --partition 0 --to " + env.File("out2"),
  };
  // The exit status is not checked, only the image. Stdin comes from /dev/null so any prompt reads
  // end of input instead of waiting. The last command fails sectors 2050-2100 and retries them, so
  // the retry path is held to the same rule.
  for (const std::string& command : commands) {
    std::string output;
    testing::RunCommand(cli + command + " </dev/null", &output);
    EXPECT_EQ(Stamp(image), before) << command << "\n" << output;
  }
}

}  // namespace
}  // namespace sm
