// End-to-end test of salvagemeister-cli run with administrator rights for a user (sudo): what it writes into the
// user's home, recovered files and its own files alike, belongs to the user; what it writes elsewhere does not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 65534;
const char* const kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

uid_t Owner(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_uid;
}

TEST(CliRunForUserTest, WhatIsWrittenIntoTheUsersHomeIsTheUsersAndNothingGoesToRootsHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the program as root";
  if (!fs::exists(kNssWrapper)) GTEST_SKIP() << "needs nss_wrapper (Debian package libnss-wrapper)";
  testing::TestEnvironment env;
  testing::WriteTreeFile(env.File("tree"), "docs/a.txt", "alpha");
  testing::WriteTreeFile(env.File("tree"), "docs/inner/b.txt", "bravo");
  testing::ExtFsOptions options;
  options.sourceDir = env.File("tree");
  testing::MakeExtFileSystem(env.File("fs.img"), options);
  const std::string image = testing::MakeSinglePartitionDisk(env.File("disk.img"), env.File("fs.img"));

  // The user "ann" (uid 65534), whose home is a folder of the test, through a passwd file of the test's own.
  const std::string home = env.File("home/ann");
  fs::create_directories(home);
  ::chown(home.c_str(), kUser, kUser);
  std::ofstream(env.File("passwd")) << "root:x:0:0:root:" << env.File("root-home")
                                    << ":/bin/sh\nann:x:65534:65534:Ann:" << home << ":/bin/sh\n";
  std::ofstream(env.File("group")) << "root:x:0:\nann:x:65534:\n";
  fs::create_directories(env.File("root-home"));
  const std::string asRootForAnn =
      "env -u SALVAGEMEISTER_REGISTRY -u SALVAGEMEISTER_DRIVE_C -u XDG_CONFIG_HOME -u XDG_DATA_HOME "
      "-u XDG_STATE_HOME -u PKEXEC_UID HOME=" +
      env.File("root-home") +
      " SUDO_UID=65534 SALVAGEMEISTER_PLATFORM=nt6 "
      // A sanitizer build must let the passwd stand-in load before its runtime.
      "ASAN_OPTIONS=verify_asan_link_order=0:${ASAN_OPTIONS:-} LD_PRELOAD=" +
      kNssWrapper + " NSS_WRAPPER_PASSWD=" + env.File("passwd") + " NSS_WRAPPER_GROUP=" + env.File("group") + " " +
      testing::BuildDir() + "/src/cli/salvagemeister-cli --disk " + image + " --quiet ";
  std::string out;
  ASSERT_EQ(testing::RunCommand(asRootForAnn + "disks", &out), 0) << out;  // writes the disk description store
  ASSERT_EQ(testing::RunCommand(asRootForAnn + "recover --partition 0 --to " + home + "/recovered/today", &out), 0)
      << out;
  ASSERT_EQ(testing::RunCommand(asRootForAnn + "recover --partition 0 --to " + env.File("outside"), &out), 0) << out;

  std::vector<fs::path> inHome;
  for (const auto& item : fs::recursive_directory_iterator(home)) inHome.push_back(item.path());
  EXPECT_TRUE(fs::exists(home + "/recovered/today/docs/inner/b.txt"));
  EXPECT_TRUE(fs::exists(home + "/.config/salvagemeister/registry"));  // the store follows the user, not $HOME
  for (const fs::path& path : inHome) EXPECT_EQ(Owner(path), kUser) << path;
  EXPECT_TRUE(fs::is_empty(env.File("root-home")));
  ASSERT_TRUE(fs::exists(env.File("outside/docs/a.txt")));
  for (const auto& item : fs::recursive_directory_iterator(env.File("outside")))
    EXPECT_EQ(Owner(item.path()), 0u) << item.path();
}

}  // namespace
}  // namespace sm
