// Tests of the user behind pkexec or sudo: who it is, which paths lie in their home, and handing files over.
#include "platform/invoking_user.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/fixture_env.h"

namespace sm {
namespace {

constexpr uid_t kNobody = 65534;  // Debian's "nobody", present on every system

TEST(InvokingUserTest, IsTheUserNamedByPkexecElseSudoOnlyForRoot) {
  struct Case {
    uid_t effectiveUid;
    const char* pkexecUid;  // nullptr: unset
    const char* sudoUid;
    std::optional<uid_t> expected;
  };
  const Case cases[] = {
      {0, "65534", nullptr, kNobody},
      {0, nullptr, "65534", kNobody},
      {0, "65534", "0", kNobody},              // pkexec's variable first
      {0, "", "65534", kNobody},               // an empty variable counts as unset
      {1000, "65534", nullptr, std::nullopt},  // not root: runs as itself
      {0, nullptr, nullptr, std::nullopt},
      {0, "0", nullptr, std::nullopt},  // root for root: nobody else to serve
      {0, "65534x", nullptr, std::nullopt},
      {0, "-5", nullptr, std::nullopt},
      {0, "99999999999999999999", nullptr, std::nullopt},
      {0, "3999999999", nullptr, std::nullopt},  // no passwd entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pkexecUid ? c.pkexecUid : "(unset)") + " / " + (c.sudoUid ? c.sudoUid : "(unset)") +
                 " as " + std::to_string(c.effectiveUid));
    c.pkexecUid ? ::setenv("PKEXEC_UID", c.pkexecUid, 1) : ::unsetenv("PKEXEC_UID");
    c.sudoUid ? ::setenv("SUDO_UID", c.sudoUid, 1) : ::unsetenv("SUDO_UID");
    const std::optional<InvokingUser> user = FindInvokingUser(c.effectiveUid);
    ASSERT_EQ(user.has_value(), c.expected.has_value());
    if (!user) continue;
    EXPECT_EQ(user->uid, *c.expected);
    EXPECT_EQ(user->gid, gid_t{65534});
    EXPECT_EQ(user->home.front(), '/');
  }
}

TEST(InvokingUserTest, APathLiesInAFolderOnlyBelowItsWholeName) {
  testing::TestEnvironment env;
  const std::string home = env.File("home/ann");
  std::filesystem::create_directories(home + "/docs");
  std::filesystem::create_directories(env.File("home/anna"));
  std::filesystem::create_symlink(home, env.File("link-to-ann"));
  const struct {
    std::string path;
    bool inHome;
  } cases[] = {
      {home, true},
      {home + "/", true},
      {home + "/docs/new-file", true},
      {home + "/not/yet/made", true},
      {env.File("link-to-ann/docs/x"), true},  // through a link into the home folder
      {home + "/../anna/x", false},
      {env.File("home/anna"), false},
      {env.File("home"), false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInFolder(c.path, home), c.inHome) << c.path;
}

// Handing over needs root; run as a normal user the test has nothing to show.
TEST(InvokingUserTest, FilesAndFoldersInTheHomeAreHandedOverAndOthersKeepTheirOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  testing::TestEnvironment env;
  const InvokingUser nobody{kNobody, 65534, env.File("home")};
  std::filesystem::create_directories(env.File("home/recovered"));
  std::filesystem::create_directories(env.File("elsewhere"));
  std::ofstream(env.File("home/recovered/a.txt")) << "a";
  std::ofstream(env.File("elsewhere/b.txt")) << "b";
  std::filesystem::create_symlink("/etc/hostname", env.File("home/link"));
  auto owner = [](const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_uid;
  };
  EXPECT_TRUE(GiveToUser(nobody, env.File("home/recovered")));
  const int fd = ::open(env.File("home/recovered/a.txt").c_str(), O_RDONLY);
  EXPECT_TRUE(GiveToUser(nobody, env.File("home/recovered/a.txt"), fd));
  ::close(fd);
  EXPECT_TRUE(GiveToUser(nobody, env.File("elsewhere/b.txt")));
  EXPECT_TRUE(GiveToUser(nobody, env.File("home/link")));
  EXPECT_EQ(owner(env.File("home/recovered")), kNobody);
  EXPECT_EQ(owner(env.File("home/recovered/a.txt")), kNobody);
  EXPECT_EQ(owner(env.File("elsewhere/b.txt")), 0u);
  EXPECT_EQ(owner(env.File("home/link")), kNobody);  // the link itself, never what it points to
  EXPECT_EQ(owner("/etc/hostname"), 0u);
}

TEST(InvokingUserTest, CreatingFoldersMakesEveryMissingLevel) {
  testing::TestEnvironment env;
  EXPECT_TRUE(CreateFoldersOfUser(env.File("a/b/c/")));
  EXPECT_TRUE(std::filesystem::is_directory(env.File("a/b/c")));
  EXPECT_TRUE(CreateFoldersOfUser(env.File("a/b/c")));  // already there
  std::ofstream(env.File("plain")) << "x";
  EXPECT_FALSE(CreateFoldersOfUser(env.File("plain/d")));
}

}  // namespace
}  // namespace sm
