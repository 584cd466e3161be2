// Tests of the mail client: finding xdg-email on the PATH and what it is given.
#include "platform/mail_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/fixture_env.h"

namespace sm {
namespace {

// Writes an executable stand-in for xdg-email into `folder` that records its arguments, one per line.
std::string WriteStandIn(const std::string& folder, const std::string& argsFile, int exitStatus) {
  // Writes a shell script named xdg-email that prints each argument on its own line into argsFile
  // and then exits with exitStatus. It is marked 0755 so that the PATH search and exec accept it.
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/xdg-email";
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile << "'\nexit "
                      << exitStatus << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

// Reads the whole file into one string. A missing file gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MailClientTest, FindsTheFirstExecutableOnThePath) {
  testing::TestEnvironment env;
  const std::string notExecutable = env.File("a");
  std::filesystem::create_directories(notExecutable);
  std::ofstream(notExecutable + "/xdg-email") << "#!/bin/sh\n";
  std::filesystem::create_directories(env.File("b/xdg-email"));  // a folder of that name
  const std::string real = WriteStandIn(env.File("c"), env.File("args"), 0);
  WriteStandIn(env.File("d"), env.File("args"), 0);

  ::setenv("PATH", (":" + env.File("a") + ":" + env.File("b") + "::" + env.File("c") + ":" + env.File("d")).c_str(), 1);
  EXPECT_EQ(FindMailProgram(), real);
  ::setenv("PATH", (env.File("a") + ":" + env.File("b")).c_str(), 1);
  EXPECT_EQ(FindMailProgram(), std::nullopt);
  ::unsetenv("PATH");
  // With PATH unset there is no fallback search, so nothing is found.
  EXPECT_EQ(FindMailProgram(), std::nullopt);
}

TEST(MailClientTest, ComposeGivesSubjectBodyAttachmentAndThePlainAddress) {
  testing::TestEnvironment env;
  const std::string program = WriteStandIn(env.File("bin"), env.File("args"), 0);
  MailMessage m{"SMTP:centre@example.org", "A subject", "Two\nlines; $HOME 'quoted'", env.File("my log.txt")};
  EXPECT_EQ(ComposeMail(program, m), 0);
  // Each argument arrives whole, with its newline, semicolon, $HOME and quotes intact, so no shell
  // takes the message apart. The SMTP: type is dropped from the address, which comes last.
  EXPECT_EQ(ReadText(env.File("args")), "--subject\nA subject\n--body\nTwo\nlines; $HOME 'quoted'\n--attach\n" +
                                            env.File("my log.txt") + "\ncentre@example.org\n");

  const std::string failing = WriteStandIn(env.File("bin2"), env.File("args"), 3);
  EXPECT_EQ(ComposeMail(failing, m), 3);
  // A program's exit status is passed back as it is, while a program that cannot be started gives
  // -1.
  EXPECT_EQ(ComposeMail(env.File("nowhere/xdg-email"), m), -1);
}

TEST(MailClientTest, PlainAddressDropsOnlyALeadingSmtpType) {
  const std::pair<const char*, const char*> cases[] = {
      {"SMTP:a@b.org", "a@b.org"},  {"smtp:a@b.org", "a@b.org"},
      {"a@b.org", "a@b.org"},       {"SMTP", "SMTP"},
      {"x SMTP:a@b", "x SMTP:a@b"}, {"", ""},
  };
  // The type is dropped in either letter case, but only together with its colon and only at the
  // very start.
  for (const auto& [in, out] : cases) EXPECT_EQ(PlainMailAddress(in), out) << in;
}

}  // namespace
}  // namespace sm
