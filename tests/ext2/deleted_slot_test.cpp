// A deletion that leaves an unused first slot in a folder's block hides none of the folder's other entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ext2/ext2_fixtures.h"
#include "ext2/quick_analysis.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm::ext2 {
namespace {

TEST(DeletedSlotTest, TheLiveFilesAfterADeletedFirstEntryAreListed) {
  sm::testing::TestEnvironment env;
  const std::string source = env.File("source");
  std::filesystem::create_directories(source + "/d");
  // Long names: the folder spans several 1 KiB blocks, so some file is the first entry of a block.
  std::set<std::string> names;
  for (int i = 0; i < 60; ++i) {
    names.insert("name_" + std::to_string(100 + i) + std::string(40, 'n'));
    std::ofstream(source + "/d/" + *names.rbegin()) << i;
  }
  sm::testing::ExtFsOptions options;
  options.sourceDir = source;
  const std::string fs = env.File("fs.img");
  sm::testing::MakeExtFileSystem(fs, options);

  Ext2Workspace before;
  testing::RecordingObserver observer;
  testing::MakeDiskWith(env, fs);
  ASSERT_EQ(testing::Analyse(before, fs, observer), OpenResult::Opened);
  std::set<std::string> listed;
  for (const EntryNode& f : before.entries.FileList()) listed.insert(f.name);
  ASSERT_EQ(listed, names);

  // debugfs unlinks as the kernel does: a removed entry joins the one before it, and a block's first entry is left
  // as an unused slot (inode 0). Every fifth name goes, some of them first in their block.
  std::set<std::string> kept = names;
  std::vector<std::string> requests;
  int k = 0;
  for (const std::string& n : names)
    if (k++ % 5 == 0) {
      requests.push_back("unlink /d/" + n);
      kept.erase(n);
    }
  sm::testing::RunDebugfs(fs, requests, true);
  testing::MakeDiskWith(env, fs);
  Ext2Workspace after;
  ASSERT_EQ(testing::Analyse(after, fs, observer), OpenResult::Opened);
  std::set<std::string> still;
  for (const EntryNode& f : after.entries.FileList()) still.insert(f.name);
  EXPECT_EQ(still, kept);
}

}  // namespace
}  // namespace sm::ext2
