// Tests of the viewing copy: the temporary file, its name, and the hand-over to the desktop or the Open With question.
#include "recovery/file_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ext2/ext2_fixtures.h"
#include "wizard/file_view_messages.h"

namespace sm::recovery {
namespace {

using ext2::testing::FileContent;

// Records each path it is asked about and returns answer; an unset answer stands for a cancelled
// question.
class ScriptedOpenWith : public OpenWithPrompter {
 public:
  std::optional<std::string> ChooseProgram(const std::string& fullPath) override {
    asked.push_back(fullPath);
    return answer;
  }
  std::optional<std::string> answer;
  std::vector<std::string> asked;
};

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string src = env_.File("src");
    // 5000 bytes under a name with ':', so the copy must get the safe name report_final.txt.
    sm::testing::WritePatternFile(src + "/report:final.txt", 5000, 3);
    // Zero bytes, for the case where the copy is empty.
    sm::testing::WriteTreeFile(src, "empty", "");
    fs_ = env_.File("fs.img");
    sm::testing::ExtFsOptions options;
    options.blockSize = 4096;
    options.sourceDir = src;
    sm::testing::MakeExtFileSystem(fs_, options);
    ext2::testing::MakeDiskWith(env_, fs_);
    ext2::testing::RecordingObserver observer;
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(ext2::testing::Analyse(workspace_, fs_, observer), ext2::OpenResult::Opened);
    expected_ = FileContent(src + "/report:final.txt");
    // Stand-ins for the desktop: a type with or without an application, an opener that records its argument.
    bin_ = env_.File("bin");
    std::filesystem::create_directories(bin_);
    // The second argument "filetype" yields text/plain; any other query prints the test's
    // "default" file, so a test writes that file to say whether the type has an application.
    Script("xdg-mime", "if [ \"$2\" = filetype ]; then echo text/plain; else cat " + env_.File("default") + "; fi\n");
    // Both programs write their first argument to a file, so a test can see which of them received
    // which path.
    Script("xdg-open", "echo \"$1\" > " + env_.File("opened") + "\n");
    Script("viewer", "echo \"$1\" > " + env_.File("viewed") + "\n");
    ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
    temp_ = env_.File("temp");
    std::filesystem::create_directories(temp_);
  }

  // Writes a shell script under bin_ and makes it executable with mode 0755.
  void Script(const std::string& name, const std::string& body) {
    std::ofstream(bin_ + "/" + name) << "#!/bin/sh\n" << body;
    ::chmod((bin_ + "/" + name).c_str(), 0755);
  }

  // The opened program runs on its own, so this polls up to 200 times at 10 ms, about two seconds,
  // and strips the newline echo adds; it returns an empty string if nothing came.
  std::string WaitForLine(const std::string& path) {
    for (int i = 0; i < 200 && FileContent(path).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string line = FileContent(path);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  // Throws for an unknown name instead of returning a reference to nothing.
  const ext2::EntryNode& File(const std::string& name) {
    for (const auto& f : workspace_.entries.FileList())
      if (f.name == name) return f;
    throw std::runtime_error("no " + name);
  }

  sm::testing::TestEnvironment env_;
  std::string fs_, bin_, temp_, expected_;
  ext2::Ext2Workspace workspace_;
  ScriptedOpenWith openWith_;
};

TEST_F(FileViewTest, CopiesUnderASafeNameReplacesAnEarlierCopyAndOpensIt) {
  // A named desktop entry means the type has an application, so the copy goes to xdg-open.
  std::ofstream(env_.File("default")) << "org.example.Editor.desktop\n";
  const ext2::EntryNode& file = File("report:final.txt");
  // 9000 bytes, more than the 5000 of the new copy, so the content check fails unless the earlier
  // copy is fully replaced.
  sm::testing::WriteTreeFile(temp_, "report_final.txt", std::string(9000, 'o'));  // an earlier copy
  const ViewResult viewed = OpenFileForViewing(workspace_.volume, temp_, file.name, file.inode, file.size, openWith_);
  EXPECT_EQ(viewed.outcome, ViewOutcome::Opened);
  const std::string* path = &viewed.path;
  ASSERT_EQ(*path, temp_ + "/report_final.txt");
  EXPECT_TRUE(FileContent(*path) == expected_);
  EXPECT_EQ(WaitForLine(env_.File("opened")), *path);
  // With an application registered, the Open With question is never asked.
  EXPECT_TRUE(openWith_.asked.empty());

  const ext2::EntryNode& empty = File("empty");
  const ViewResult emptyView =
      OpenFileForViewing(workspace_.volume, temp_, empty.name, empty.inode, empty.size, openWith_);
  ASSERT_FALSE(emptyView.path.empty());
  EXPECT_EQ(std::filesystem::file_size(emptyView.path), 0u) << "an empty file is still made and handed over";
}

TEST_F(FileViewTest, WithoutARegisteredApplicationTheOpenWithQuestionChoosesTheProgram) {
  // An empty answer means no application, so the Open With question is asked.
  std::ofstream(env_.File("default")) << "";
  const ext2::EntryNode& file = File("report:final.txt");
  openWith_.answer = "viewer";
  const ViewResult viewed = OpenFileForViewing(workspace_.volume, temp_, file.name, file.inode, file.size, openWith_);
  ASSERT_EQ(viewed.outcome, ViewOutcome::Opened);
  // Asked exactly once, with the copy's full path.
  EXPECT_EQ(openWith_.asked, std::vector<std::string>{viewed.path});
  EXPECT_EQ(WaitForLine(env_.File("viewed")), viewed.path);
  // xdg-open was never started.
  EXPECT_FALSE(std::filesystem::exists(env_.File("opened")));

  openWith_.answer.reset();  // cancelled: nothing is started, and nothing is said
  const ViewResult cancelled = OpenWithShell(viewed.path, openWith_);
  EXPECT_EQ(cancelled.outcome, ViewOutcome::NoProgramChosen);
  EXPECT_FALSE(wizard::ViewOutcomeMessage(cancelled));

  openWith_.answer = "no-such-viewer-program";  // a program that does not exist is named in the message
  const ViewResult failed = OpenWithShell(viewed.path, openWith_);
  EXPECT_EQ(failed.outcome, ViewOutcome::ProgramNotStarted);
  const auto message = wizard::ViewOutcomeMessage(failed);
  ASSERT_TRUE(message);
  EXPECT_NE(message->text.find("no-such-viewer-program"), std::string::npos);
  EXPECT_NE(message->text.find(viewed.path), std::string::npos);
}

TEST_F(FileViewTest, ACopyThatCannotBeMadeOpensNothingAndSaysSo) {
  const ext2::EntryNode& file = File("report:final.txt");
  // env_.File does not make the folder, unlike temp_, so the copy has nowhere to go.
  const ViewResult result =
      OpenFileForViewing(workspace_.volume, env_.File("missing"), file.name, file.inode, file.size, openWith_);
  EXPECT_EQ(result.outcome, ViewOutcome::CopyFailed);
  const auto message = wizard::ViewOutcomeMessage(result);
  ASSERT_TRUE(message);
  // Compared exactly, CR LF included.
  EXPECT_EQ(message->text, "Failed to open file \r\n Error Code 8");
  EXPECT_EQ(message->caption, "Salvagemeister For Linux");
  // A failed copy never reaches the Open With question.
  EXPECT_TRUE(openWith_.asked.empty());
}

}  // namespace
}  // namespace sm::recovery
