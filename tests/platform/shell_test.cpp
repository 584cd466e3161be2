// Tests of the desktop shell service with stand-in xdg-mime and xdg-open scripts on the PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixtures/fixture_env.h"
#include "platform/shell.h"

namespace sm {
namespace {

// A folder of stand-ins put first on the PATH: xdg-mime answers from two files, xdg-open records its argument.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = env_.File("bin");
    std::filesystem::create_directories(bin_);
    // Answers the file-type query from the type file and any other query from the default file, so
    // each test sets both through Answer.
    Script("xdg-mime",
           "if [ \"$2\" = filetype ]; then cat " + env_.File("type") + "; else cat " + env_.File("default") +
               "; fi\n");
    // Writing to opened.tmp and then renaming it means Opened never reads a half-written file.
    Script("xdg-open", "echo \"$1\" > " + env_.File("opened.tmp") + "; mv " + env_.File("opened.tmp") + " " +
                           env_.File("opened") + "\n");
    ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
  }

  void Script(const std::string& name, const std::string& body) {
    const std::string path = bin_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }

  void Answer(const std::string& type, const std::string& application) {
    std::ofstream(env_.File("type")) << type;
    std::ofstream(env_.File("default")) << application;
  }

  // What the detached xdg-open stand-in recorded, waiting for it a little.
  std::string Opened() {
    // Polls for up to 200 × 10 ms, which is two seconds, because xdg-open runs detached and may
    // finish after ShellOpen returns.
    for (int i = 0; i < 200 && !std::filesystem::exists(env_.File("opened")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(env_.File("opened"));
    std::string line;
    std::getline(in, line);
    return line;
  }

  testing::TestEnvironment env_;
  std::string bin_;
};

TEST_F(ShellTest, OpensWithTheRegisteredApplication) {
  Answer("text/plain; charset=us-ascii\n", "org.example.Editor.desktop\n");
  // The charset parameter and the trailing newline are stripped from the answer.
  EXPECT_EQ(FileMimeType("/tmp/x.txt"), "text/plain");
  EXPECT_EQ(DefaultApplicationFor("/tmp/x.txt"), "org.example.Editor.desktop");
  // The path with a space in it reaches xdg-open as one argument.
  EXPECT_EQ(ShellOpen("/tmp/some file.txt"), ShellOpenResult::Opened);
  EXPECT_EQ(Opened(), "/tmp/some file.txt");
}

TEST_F(ShellTest, NoRegisteredApplicationIsReportedAndNothingOpens) {
  // An empty default application counts as none.
  Answer("application/x-unknown\n", "");
  EXPECT_EQ(DefaultApplicationFor("/tmp/x.bin"), std::nullopt);
  EXPECT_EQ(ShellOpen("/tmp/x.bin"), ShellOpenResult::NoAssociation);
  Script("xdg-mime", "exit 4\n");  // xdg-mime failing counts the same
  EXPECT_EQ(ShellOpen("/tmp/x.bin"), ShellOpenResult::NoAssociation);
  // Waits 100 ms, so that a detached xdg-open, had one been started, would have had time to write
  // its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(env_.File("opened")));
}

TEST_F(ShellTest, ProgramsThatCannotStartAreReported) {
  // LaunchDetached reports a program that cannot be started instead of returning success.
  EXPECT_FALSE(LaunchDetached("no-such-program-here", {"x"}));
  EXPECT_EQ(RunProgramForOutput("no-such-program-here", {}), std::nullopt);
  EXPECT_EQ(RunProgramForOutput("sh", {"-c", "printf out; exit 0"}), "out");
  // Output is returned only when the program exits with status 0.
  EXPECT_EQ(RunProgramForOutput("sh", {"-c", "printf out; exit 1"}), std::nullopt);
}

}  // namespace
}  // namespace sm
