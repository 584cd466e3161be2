// Tests of what a save run may write and where: links planted in the destination, names that clash once made
// safe, a destination that fills up, Stop/Skip leftovers, and deleted inodes that hold no data any more.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "ext2/lost_search.h"
#include "recovery/copy_out.h"
#include "recovery/destination_folders.h"
#include "recovery_fixtures.h"

namespace sm::recovery {
namespace {

namespace fs = std::filesystem;
using ext2::testing::FileContent;
using testing::FilesBelow;
using testing::ItemAt;

class SafeWritingTest : public ::testing::Test {
 protected:
  void Make(const std::map<std::string, std::string>& files, const std::vector<std::string>& debugfs = {}) {
    src_ = env_.File("src");
    for (const auto& [path, content] : files) sm::testing::WriteTreeFile(src_, path, content);
    fs_ = env_.File("fs.img");
    sm::testing::ExtFsOptions options;
    options.blockSize = 1024;
    options.sizeBytes = 8 << 20;
    options.sourceDir = src_;
    sm::testing::MakeExtFileSystem(fs_, options);
    if (!debugfs.empty()) sm::testing::RunDebugfs(fs_, debugfs);
    ext2::testing::MakeDiskWith(env_, fs_);
    ext2::testing::RecordingObserver observer;
    ASSERT_EQ(ext2::testing::Analyse(workspace_, fs_, observer), ext2::OpenResult::Opened);
    dest_ = env_.File("out");
  }

  void Run() {
    job_.source = CopyOutSource::CheckedFolders;
    job_.destinationPath = dest_;
    CopyOutEngine engine(workspace_, options_, job_, observer_, prompter_);
    if (writers_) engine.SetWriterThreads(*writers_);
    engine.StartCopyOut();
  }

  void CheckAll() { testing::CheckSubtree(workspace_, workspace_.folderTree.topItem()); }

  // Names left behind in `folder` that no run should leave: the temporary files of a write.
  static std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
      if (item.path().filename().string().starts_with(".salvagemeister-")) names.push_back(item.path());
    return names;
  }

  sm::testing::TestEnvironment env_;
  std::string src_, fs_, dest_;
  ext2::Ext2Workspace workspace_;
  SaveOptions options_;
  CopyOutJob job_;
  std::optional<unsigned> writers_;  // the engine's writer threads, when a test sets them
  testing::RecordingCopyObserver observer_;
  testing::ScriptedCopyPrompter prompter_;
};

TEST(NumberedNameTest, TheNumberGoesBeforeTheExtension) {
  const std::vector<std::pair<std::pair<std::string, unsigned>, std::string>> cases = {
      {{"col_1", 2}, "col_1~2"},       {{"a_b.txt", 3}, "a_b~3.txt"}, {{".profile", 2}, ".profile~2"},
      {{"x.tar.gz", 2}, "x.tar~2.gz"}, {{"_", 12}, "_~12"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(NumberedName(input.first, input.second), expected);
}

TEST_F(SafeWritingTest, LinksPlantedInTheDestinationAreNeverFollowed) {
  Make({{"d1/a.txt", "a in d1"},
        {"d1/sub/b.txt", "b"},
        {"top.txt", "top"},
        {"hard.txt", "new hard"},
        {"d2/c.txt", "c"}});
  CheckAll();
  const std::string elsewhere = env_.File("elsewhere");
  fs::create_directories(elsewhere);
  sm::testing::WriteTreeFile(elsewhere, "victim", "victim");
  sm::testing::WriteTreeFile(elsewhere, "hard", "old hard");
  fs::create_directories(dest_);
  fs::create_directory_symlink(elsewhere, dest_ + "/d1");         // a folder replaced by a link
  fs::create_symlink(elsewhere + "/victim", dest_ + "/top.txt");  // a file replaced by a link
  fs::create_hard_link(elsewhere + "/hard", dest_ + "/hard.txt");
  sm::testing::WriteTreeFile(dest_, "d2", "a file where a folder belongs");
  prompter_.defaultReplace = ReplacePolicy::ReplaceYesToAll;
  Run();

  EXPECT_EQ(FilesBelow(elsewhere), (std::map<std::string, std::string>{{"victim", "victim"}, {"hard", "old hard"}}))
      << "nothing is written through a link, and a hard link's other name keeps its content";
  EXPECT_TRUE(fs::is_symlink(dest_ + "/d1")) << "the link itself stays";
  EXPECT_FALSE(fs::is_symlink(dest_ + "/top.txt"));
  EXPECT_EQ(FileContent(dest_ + "/top.txt"), "top") << "replacing puts a new file in place of the link";
  EXPECT_EQ(FileContent(dest_ + "/hard.txt"), "new hard");
  EXPECT_EQ(job_.filesWritten, 2u);
  EXPECT_EQ(job_.failedFolders.size(), 2u) << "d1 and d2, each once";
  EXPECT_EQ(job_.filesFailed, 3u) << "a.txt, sub/b.txt and c.txt are named as failed";
  // One question per folder that failed, none for the files in them.
  EXPECT_EQ(std::count_if(prompter_.asked.begin(), prompter_.asked.end(),
                          [](const std::string& q) { return q.starts_with("write error"); }),
            2);
  EXPECT_TRUE(Leftovers(dest_).empty());
}

TEST_F(SafeWritingTest, NamesThatClashOnceMadeSafeAllArriveWithTheirOwnContent) {
  Make({{"col:1", "colon"},
        {"col?1", "question"},
        {"col_1", "underscore"},
        {"x*y.txt", "star"},
        {"x_y.txt", "plain"},
        {"sub/a|b", "bar"},
        {"sub/a_b", "ab"}});
  CheckAll();
  for (int run = 0; run < 2; ++run) {
    // The second run over the same destination gives every entry the same name again: Yes to All replaces
    // each file with its own content.
    prompter_.defaultReplace = ReplacePolicy::ReplaceYesToAll;
    Run();
    const auto written = FilesBelow(dest_);
    ASSERT_EQ(written.size(), 7u) << "run " << run;
    std::multiset<std::string> contents;
    for (const auto& [name, content] : written) contents.insert(content);
    EXPECT_EQ(contents, (std::multiset<std::string>{"colon", "question", "underscore", "star", "plain", "bar", "ab"}));
    for (const char* name : {"col_1", "col_1~2", "col_1~3", "x_y.txt", "x_y~2.txt", "sub/a_b", "sub/a_b~2"})
      EXPECT_EQ(written.count(name), 1u) << name;
    EXPECT_EQ(job_.filesWritten, 7u);
    EXPECT_EQ(job_.filesRenamed, 4u);
    ASSERT_EQ(job_.renamedFiles.size(), 4u);
    EXPECT_EQ(job_.renamedFiles[0].first, dest_ + "/col_1");
    EXPECT_TRUE(job_.renamedFiles[0].second.starts_with(dest_ + "/col_1~"));
    const std::string summary = CopyOutSummary(job_);
    EXPECT_NE(summary.find("Renamed to keep apart names that became equal: 4"), std::string::npos) << summary;
    EXPECT_NE(summary.find(job_.renamedFiles[0].second), std::string::npos) << summary;
  }
}

// Writes beyond this many bytes fail with EFBIG, as on a full disk; SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(SafeWritingTest, AFullDestinationLeavesNoStubAndTheNextRunWritesTheRest) {
  sm::testing::WritePatternFile(env_.File("big"), 300 * 1024, 3);
  const std::string big = FileContent(env_.File("big"));
  // Written straight under its name (one read, one write) and through a temporary name (many).
  sm::testing::WritePatternFile(env_.File("huge"), 1536 * 1024, 4);
  const std::string huge = FileContent(env_.File("huge"));
  Make({{"small.txt", "small"}, {"big.bin", big}, {"docs/big2.bin", big}, {"docs/huge.bin", huge}, {"docs/tiny", "t"}});
  CheckAll();
  {
    const FileSizeLimit limit(100 * 1024);
    Run();
  }
  EXPECT_EQ(FilesBelow(dest_), (std::map<std::string, std::string>{{"small.txt", "small"}, {"docs/tiny", "t"}}))
      << "the files that did not fit leave nothing under their names";
  EXPECT_TRUE(Leftovers(dest_).empty());
  EXPECT_EQ(job_.filesFailed, 3u);
  ASSERT_EQ(job_.failedFiles.size(), 3u);
  EXPECT_TRUE(job_.failedFiles[0].starts_with(dest_ + "/big.bin: ")) << job_.failedFiles[0];
  EXPECT_FALSE(job_.AllWhole());

  // Space again; the default answer keeps the files already there and writes the two that failed.
  prompter_.defaultReplace = ReplacePolicy::ReplaceNo;
  Run();
  EXPECT_EQ(FilesBelow(dest_), (std::map<std::string, std::string>{{"small.txt", "small"},
                                                                   {"docs/tiny", "t"},
                                                                   {"big.bin", big},
                                                                   {"docs/big2.bin", big},
                                                                   {"docs/huge.bin", huge}}));
  EXPECT_EQ(job_.filesWritten, 3u);
  EXPECT_EQ(job_.filesNotReplaced, 2u);
  EXPECT_TRUE(job_.AllWhole());
}

TEST_F(SafeWritingTest, AFileThatAppearsMeanwhileInAFolderTheRunMadeIsNeverReplaced) {
  // The run made "sub" and gave out every name in it, so it looks for nothing there before writing; a file someone
  // else puts there meanwhile must still keep its content, whether the copy comes straight under its name (small)
  // or by rename (large).
  sm::testing::WritePatternFile(env_.File("large"), 1536 * 1024, 6);
  const std::string large = FileContent(env_.File("large"));
  Make({{"sub/first.txt", "first"}, {"sub/small.txt", "small"}, {"sub/large.bin", large}, {"sub/last.txt", "last"}});
  CheckAll();
  // Shown before the write only when the run writes the file itself; a writer thread makes it with the same
  // exclusive open (SmallFileWritersTest).
  writers_ = 0;
  observer_.onFile = [&](const SavingFileFields& fields) {
    if (fields.fileName == "small.txt" || fields.fileName == "large.bin")
      sm::testing::WriteTreeFile(fields.folderPath, fields.fileName, "planted");
  };
  Run();
  EXPECT_EQ(FilesBelow(dest_), (std::map<std::string, std::string>{{"sub/first.txt", "first"},
                                                                   {"sub/small.txt", "planted"},
                                                                   {"sub/large.bin", "planted"},
                                                                   {"sub/last.txt", "last"}}));
  EXPECT_TRUE(Leftovers(dest_).empty());
  EXPECT_EQ(job_.filesWritten, 2u);
  ASSERT_EQ(job_.filesFailed, 2u);
  for (const std::string& failed : job_.failedFiles)
    EXPECT_NE(failed.find(std::strerror(EEXIST)), std::string::npos) << failed;
}

TEST_F(SafeWritingTest, ACutFileNeverTakesTheNameOfAnotherFile) {
  sm::testing::WritePatternFile(env_.File("big"), 600 * 1024, 5);
  const std::string big = FileContent(env_.File("big"));
  Make({{"big.bin", big}, {"big.bin.partial", "a file of its own"}});
  CheckAll();
  observer_.onProgress = [&](const SavingProgressFields& fields) {
    if (fields.fileBytes == big.size() && fields.fileBytesWritten > 0) job_.skipCurrentFile = true;
  };
  auto contents = [&] {
    std::multiset<std::string> found;
    for (const auto& [name, content] : FilesBelow(dest_)) found.insert(content.size() < 100 ? content : "(cut)");
    return found;
  };
  // The recovered "big.bin.partial" and the cut big.bin each keep their own content.
  Run();
  EXPECT_EQ(job_.filesIncomplete, 1u);
  EXPECT_EQ(contents(), (std::multiset<std::string>{"a file of its own", "(cut)"}));
  ASSERT_EQ(job_.partialFiles.size(), 1u);
  EXPECT_TRUE(big.starts_with(FileContent(job_.partialFiles[0])));
  EXPECT_FALSE(fs::exists(dest_ + "/big.bin"));

  // A file of the user's under the name the cut file would take is not replaced by it.
  dest_ = env_.File("out2");
  sm::testing::WriteTreeFile(dest_, "big.bin.partial", "the user's");
  prompter_.defaultReplace = ReplacePolicy::ReplaceNo;
  Run();
  EXPECT_EQ(FileContent(dest_ + "/big.bin.partial"), "the user's");
  ASSERT_EQ(job_.partialFiles.size(), 1u);
  EXPECT_NE(job_.partialFiles[0], dest_ + "/big.bin.partial");
  EXPECT_TRUE(big.starts_with(FileContent(job_.partialFiles[0])));
}

TEST_F(SafeWritingTest, DeletedInodesWithoutDataAreListedButNotWritten) {
  std::vector<std::string> debugfs;
  for (int k = 0; k < 15; ++k) debugfs.push_back("sif /emptied.txt block[" + std::to_string(k) + "] 0");
  debugfs.insert(debugfs.end(), {"sif /emptied.txt size 0", "rm /emptied.txt", "rm /intact.txt"});
  Make({{"emptied.txt", "gone for good"}, {"intact.txt", "still here"}, {"kept.txt", "kept"}}, debugfs);
  StopToken stop;
  ext2::testing::RecordingObserver observer;
  ext2::RunLostDataSearch(workspace_, stop, observer);
  workspace_.folderTree.SetCheckState(workspace_.folderTree.topItem(), ext2::CheckState::Checked);
  CheckAll();
  Run();
  const auto written = FilesBelow(dest_);
  ASSERT_EQ(job_.filesNoData.size(), 1u);
  const std::string emptied = job_.filesNoData[0];
  EXPECT_FALSE(fs::exists(emptied)) << "no empty file that looks recovered";
  EXPECT_EQ(job_.filesWithoutData, 1u);
  EXPECT_EQ(observer_.outcomes[emptied], "not written: no data left in the inode");
  int intact = 0;
  for (const auto& [name, content] : written) intact += content == "still here";
  EXPECT_EQ(intact, 1) << "a deleted inode that still maps its blocks is written";
  EXPECT_FALSE(job_.AllWhole());
  EXPECT_NE(CopyOutSummary(job_).find("Listed but not written, no data left in the inode: 1\n  " + emptied),
            std::string::npos)
      << CopyOutSummary(job_);
}

}  // namespace
}  // namespace sm::recovery
