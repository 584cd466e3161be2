// Tests of the copy-out engine on a real ext2 image: sources, filters, questions, Stop and Skip, bad blocks.
#include "recovery/copy_out.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "ext2/file_list.h"
#include "fixtures/recording_presenter.h"
#include "recovery_fixtures.h"

namespace sm::recovery {
namespace {

using ext2::testing::FileContent;
using testing::FilesBelow;
using testing::ItemAt;

// Where two contents first differ ("same" when they do not), so a failure names a position, not megabytes.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // Equal contents return the word the tests compare against, before any search for a position.
  if (a == b) return "same";
  // std::mismatch with both ends stops at the shorter string, so when one content is a prefix of
  // the other the first difference is the shorter size; "abc" against "abx" gives 2.
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
         std::to_string(mismatch.first - a.begin());
}

// 3 * 1048576 + 123 = 3145851 bytes, which is 768 blocks of 4096 plus 123 bytes, so big.bin ends
// inside a block and runs well past the one-megabyte mark where the Skip and Stop test presses its
// button.
constexpr uint32_t kBigSize = 3 * 1048576 + 123;

// job_, observer_ and prompter_ live for the whole test, so a test that calls Run several times
// sees what earlier runs recorded unless it clears that itself.
class CopyOutTest : public ::testing::Test {
 protected:
  // Six files in all, whose sizes 100, 8, 5000, 5, 4 and kBigSize make up the totals the root test
  // expects.
  void SetUp() override {
    src_ = env_.File("src");
    sm::testing::WriteTreeFile(src_, "top.txt", std::string(100, 't'));
    // Its ':' and '?' are replaced in the written name, which is why Expected renames it.
    sm::testing::WriteTreeFile(src_, "a:b?.txt", "odd name");
    sm::testing::WriteTreeFile(src_, "docs/REPORT.DOC", std::string(5000, 'r'));
    sm::testing::WriteTreeFile(src_, "docs/notes.txt", "notes");
    sm::testing::WriteTreeFile(src_, "docs/Makefile", "all:");
    sm::testing::WritePatternFile(src_ + "/deep/big.bin", kBigSize, 7);
    // A fixed modification time that the root test reads back from the copy with stat.
    ext2::testing::SetMtime(src_ + "/docs/REPORT.DOC", 1136000000);
    fs_ = env_.File("fs.img");
    sm::testing::ExtFsOptions options;
    // The 4096-byte blocks are what the bad-sector test's eight sectors per block and its 100 *
    // 4096 offset rely on.
    options.blockSize = 4096;
    // 16 << 20 is 16 MiB, room for big.bin and the rest.
    options.sizeBytes = 16 << 20;
    options.sourceDir = src_;
    sm::testing::MakeExtFileSystem(fs_, options);
    // Only a path: the refusal test requires that nothing creates it when there is nothing to
    // write.
    dest_ = env_.File("out");
  }

  // An ASSERT in this helper returns only from the helper, so a failed analysis does not by itself
  // stop the calling test.
  void Analyse() {
    ext2::testing::MakeDiskWith(env_, fs_);
    ext2::testing::RecordingObserver observer;
    ASSERT_EQ(ext2::testing::Analyse(workspace_, fs_, observer), ext2::OpenResult::Opened);
  }

  // A new engine is built on every call from the current dest_, options_ and job_, so tests change
  // those between runs; the checks right after read job_ and the destination as StartCopyOut left
  // them.
  void Run(CopyOutSource source = CopyOutSource::CheckedFolders) {
    job_.source = source;
    job_.destinationPath = dest_;
    CopyOutEngine engine(workspace_, options_, job_, observer_, prompter_);
    // Left unset, the engine keeps its own writer thread count.
    if (writers_) engine.SetWriterThreads(*writers_);
    engine.StartCopyOut();
  }

  // What the source tree gives, with file names as the engine writes them.
  std::map<std::string, std::string> Expected() {
    // Keys are paths relative to the folder, values are the contents.
    auto files = FilesBelow(src_);
    files["a_b_.txt"] = files["a:b?.txt"];
    files.erase("a:b?.txt");
    return files;
  }

  sm::testing::TestEnvironment env_;
  std::string src_, fs_, dest_;
  ext2::Ext2Workspace workspace_;
  std::optional<unsigned> writers_;  // the engine's writer threads, when a test sets them
  SaveOptions options_;
  CopyOutJob job_;
  testing::RecordingCopyObserver observer_;
  testing::ScriptedCopyPrompter prompter_;
};

TEST_F(CopyOutTest, CheckingRootSavesEveryFileIncludingTheRootFolderOwnWithItsTime) {
  Analyse();
  testing::CheckSubtree(workspace_, workspace_.folderTree.topItem());
  Run();
  EXPECT_TRUE(FilesBelow(dest_) == Expected());
  // lost+found holds no files, so it appears in no file map and only this check covers it.
  EXPECT_TRUE(std::filesystem::is_directory(dest_ + "/lost+found")) << "checked folders are made even when empty";
  struct stat st {};
  ASSERT_EQ(::stat((dest_ + "/docs/REPORT.DOC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1136000000);
  EXPECT_EQ(job_.filesTotal, 6u);
  EXPECT_EQ(job_.filesWritten, 6u);
  // The six files in SetUp's order, with "odd name", "notes" and "all:" giving 8, 5 and 4 bytes.
  EXPECT_EQ(job_.bytesWritten, 100u + 8 + 5000 + 5 + 4 + kBigSize);
  EXPECT_EQ(job_.bytesDone, job_.bytesTotal);
  EXPECT_EQ(observer_.counted.back(), 6u);
  // The same text as CountPairText(6, 6).
  EXPECT_EQ(observer_.files.back().filesText, "6 / 6");
  EXPECT_EQ(observer_.progress.back().percentText, "100% Completed");
  EXPECT_TRUE(observer_.refusals.empty());
  EXPECT_TRUE(observer_.finished && job_.copyFinished.load());
}

TEST_F(CopyOutTest, OnlyCheckedFoldersAndTheirCheckedFilesAreSaved) {
  Analyse();
  testing::CheckSubtree(workspace_, ItemAt(workspace_.folderTree, "docs"));
  // Lower-case "doc" still lets REPORT.DOC through, so the extension filter matches regardless of
  // case.
  options_.extensions = {"doc"};
  Run();
  EXPECT_EQ(FilesBelow(dest_), (std::map<std::string, std::string>{{"docs/REPORT.DOC", std::string(5000, 'r')}}));
  EXPECT_EQ(job_.filesTotal, 3u) << "the filters do not apply while counting";
  // notes.txt and Makefile are the two filtered out.
  EXPECT_EQ(job_.filesFiltered, 2u);
  EXPECT_EQ(job_.foldersVisited, 2u) << "Root (partly checked) and docs";
}

TEST_F(CopyOutTest, RefusalsForNoSelectionAndUnusableDestinations) {
  Analyse();
  // Nothing is checked yet.
  Run();
  EXPECT_EQ(observer_.refusals, std::vector<CopyOutRefusal>{CopyOutRefusal::NothingSelected});
  EXPECT_EQ(job_.refusal, CopyOutRefusal::NothingSelected);
  EXPECT_FALSE(std::filesystem::exists(dest_)) << "nothing to write: no destination folder is made";

  testing::CheckSubtree(workspace_, ItemAt(workspace_.folderTree, "docs"));
  // A plain file named "plain" makes "plain/sub" unusable, since its parent is not a folder.
  sm::testing::WriteTreeFile(env_.root(), "plain", "x");
  dest_ = env_.File("plain/sub");
  observer_.refusals.clear();
  // Both sources meet the same destination, so each run adds one refusal.
  Run(CopyOutSource::CheckedFolders);
  Run(CopyOutSource::ListRows);
  EXPECT_EQ(observer_.refusals,
            (std::vector<CopyOutRefusal>{CopyOutRefusal::InvalidDestination, CopyOutRefusal::InvalidDestination}));
  EXPECT_EQ(job_.filesWritten, 0u);
}

TEST_F(CopyOutTest, ListRowsFollowTheSelectionScope) {
  Analyse();
  const auto& rows = workspace_.fileList.rows;  // the root: docs, deep, lost+found (in some order), then files
  // Returns rows.size() for a missing name, which would index past selectedRows, so only names
  // known to be in the root may be asked for.
  auto rowNamed = [&](const std::string& name) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].columns[ext2::kColumnName] == name) return i;
    return rows.size();
  };
  // One flag per row, in the order of rows.
  job_.selectedRows.assign(rows.size(), false);
  job_.selectedRows[rowNamed("docs")] = true;
  job_.selectedRows[rowNamed("top.txt")] = true;
  Run(CopyOutSource::ListRows);
  auto expected = Expected();
  std::erase_if(expected, [](const auto& f) { return !f.first.starts_with("docs/") && f.first != "top.txt"; });
  EXPECT_TRUE(FilesBelow(dest_) == expected) << "a folder row brings every file below it, checked or not";
  // top.txt and the three files of docs: 100 + 5000 + 5 + 4 = 5109 bytes.
  EXPECT_EQ(job_.filesTotal, 4u);
  EXPECT_EQ(job_.bytesTotal, 100u + 5000 + 5 + 4);

  // InvertSelection with every row selected copies nothing, and the destination is still made.
  dest_ = env_.File("inverted");
  options_.selectionScope = SelectionScope::InvertSelection;
  job_.selectedRows.assign(rows.size(), true);
  Run(CopyOutSource::ListRows);
  EXPECT_TRUE(std::filesystem::is_directory(dest_));
  EXPECT_TRUE(FilesBelow(dest_).empty());
  EXPECT_EQ(job_.filesTotal, 0u);
}

TEST_F(CopyOutTest, ReplaceAnswersLastForTheRunAndTheNextRunAsksAgain) {
  Analyse();
  testing::CheckSubtree(workspace_, ItemAt(workspace_.folderTree, "docs"));
  Run();
  // The first run writes into an empty destination, so nothing exists to ask about.
  ASSERT_TRUE(prompter_.asked.empty());
  // Three existing files: Yes replaces the first, No to All keeps the other two without asking.
  for (const char* name : {"REPORT.DOC", "notes.txt", "Makefile"})
    sm::testing::WriteTreeFile(dest_, std::string("docs/") + name, "old");
  // Answers are used in order: Yes for the first existing file, then No to All, which also covers
  // the third without a question.
  prompter_.replaceAnswers = {ReplacePolicy::ReplaceYes, ReplacePolicy::ReplaceNoToAll};
  Run();
  EXPECT_EQ(prompter_.asked.size(), 2u);
  EXPECT_EQ(job_.filesWritten, 1u);
  EXPECT_EQ(job_.filesNotReplaced, 2u);
  int old = 0;
  for (const auto& [name, content] : FilesBelow(dest_)) old += content == "old";
  // Two of the three files keep the content "old".
  EXPECT_EQ(old, 2);

  // A new run asks again; Yes to All then replaces everything without another question.
  prompter_.asked.clear();
  // One Yes to All answers the first question and covers the other two files.
  prompter_.replaceAnswers = {ReplacePolicy::ReplaceYesToAll};
  Run();
  EXPECT_EQ(prompter_.asked.size(), 1u);
  EXPECT_EQ(job_.filesWritten, 3u);
  EXPECT_EQ(FilesBelow(dest_).at("docs/notes.txt"), "notes");
}

TEST_F(CopyOutTest, WriteErrorSkipGoesOnAndAbortEndsTheRunAfterTheFile) {
  Analyse();
  testing::CheckSubtree(workspace_, ItemAt(workspace_.folderTree, "docs"));
  // Folders standing where two files would go: they exist (a replace question) and cannot be opened for writing.
  std::filesystem::create_directories(dest_ + "/docs/notes.txt");
  std::filesystem::create_directories(dest_ + "/docs/Makefile");
  // This default answers the replace question for the folders, so only the write errors take
  // scripted answers.
  prompter_.defaultReplace = ReplacePolicy::ReplaceYesToAll;
  // One Skip for each blocked file; REPORT.DOC is still written.
  prompter_.writeErrorAnswers = {WriteErrorAnswer::Skip, WriteErrorAnswer::Skip};
  Run();
  EXPECT_EQ(job_.filesFailed, 2u);
  EXPECT_EQ(job_.filesWritten, 1u);
  // Replace questions are recorded too, so only the write-error ones are counted.
  EXPECT_EQ(std::count_if(prompter_.asked.begin(), prompter_.asked.end(),
                          [](const std::string& q) { return q.starts_with("write error"); }),
            2);

  prompter_.asked.clear();
  prompter_.writeErrorAnswers = {WriteErrorAnswer::Abort};
  std::filesystem::remove(dest_ + "/docs/REPORT.DOC");
  Run();
  EXPECT_EQ(job_.filesFailed, 1u);
  // The text after the last '/' in the last question is the failing file's name, which must also
  // be the last file the observer saw started.
  EXPECT_EQ(observer_.files.back().fileName, prompter_.asked.back().substr(prompter_.asked.back().rfind('/') + 1))
      << "no file is started after Abort";
  EXPECT_FALSE(job_.saveStopRequested.load()) << "cleared when the run ends";
}

TEST_F(CopyOutTest, SkipLeavesThePartialFileAndGoesOnStopLeavesItAndStartsNoOther) {
  // A file is cut only where the run writes it itself: the writer threads take files of a few megabytes (this one
  // among them), which end at once anyway.
  writers_ = 0;
  Analyse();
  testing::CheckSubtree(workspace_, workspace_.folderTree.topItem());
  // The button is pressed once the first megabyte of big.bin is out; `cut` is how much had been written then.
  uint64_t cut = 0;
  // Returns a progress callback bound to the given flag; fileBytes equal to kBigSize picks out
  // big.bin, and a nonzero cut keeps the button from being pressed twice.
  auto pressOnce = [&](std::atomic<bool>& button) {
    return [&](const SavingProgressFields& fields) {
      if (cut != 0 || fields.fileBytes != kBigSize) return;
      const uint64_t written = fields.fileBytesWritten;
      // cut is the count written at the first report at or past 1048576 bytes, and the partial
      // copy must hold exactly that prefix.
      if (written >= 1048576) {
        cut = written;
        button = true;
      }
    };
  };
  observer_.onProgress = pressOnce(job_.skipCurrentFile);
  Run();
  const std::string big = FileContent(src_ + "/deep/big.bin");
  ASSERT_GT(cut, 0u);
  ASSERT_LT(cut, kBigSize);
  EXPECT_EQ(FirstDifference(FileContent(dest_ + "/deep/big.bin.partial"), big.substr(0, cut)), "same");
  EXPECT_FALSE(std::filesystem::exists(dest_ + "/deep/big.bin")) << "a cut file never stands under its own name";
  EXPECT_EQ(job_.filesIncomplete, 1u);
  EXPECT_EQ(job_.partialFiles, std::vector<std::string>{dest_ + "/deep/big.bin.partial"});
  // Six files less the cut big.bin.
  EXPECT_EQ(job_.filesWritten, 5u);

  std::filesystem::remove_all(dest_);
  observer_.files.clear();
  // Reset so the new callback can press again.
  cut = 0;
  observer_.onProgress = pressOnce(job_.saveStopRequested);
  Run();
  EXPECT_EQ(FirstDifference(FileContent(dest_ + "/deep/big.bin.partial"), big.substr(0, cut)), "same");
  // big.bin was the last file started.
  EXPECT_EQ(observer_.files.back().fileName, "big.bin");
  EXPECT_EQ(job_.filesIncomplete, 1u);
  // Every file started before it was written in full.
  EXPECT_EQ(job_.filesWritten + 1, observer_.files.size());
}

TEST_F(CopyOutTest, AFailingRunAsksOnceAndLosesOnlyTheBadSector) {
  // The bad sector lies inside big.bin's 101st block, in the middle of a long run of consecutive blocks.
  const uint64_t block = sm::testing::FileBlock(fs_, "/deep/big.bin", 100);
  // A 4096-byte block holds eight 512-byte sectors, so this is the block's fourth sector; block
  // 1000 would give kPartitionStart + 8003.
  const uint64_t sector = ext2::testing::kPartitionStart + block * 8 + 3;
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", std::to_string(sector).c_str(), 1);
  Analyse();
  // One Skip answer; asked must end at 1 for the whole run.
  sm::testing::ScriptedBadSectorPrompt badSectors({BadSectorAnswer::Skip});
  testing::CheckSubtree(workspace_, ItemAt(workspace_.folderTree, "deep"));
  Run();
  EXPECT_EQ(badSectors.asked, 1);
  EXPECT_EQ(job_.filesWithUnreadableBlocks, 1u);
  std::string expected = FileContent(src_ + "/deep/big.bin");
  // The fourth sector of block 100 spans 100 * 4096 + 3 * 512 = 411136 up to 411648, and those 512
  // bytes are expected as zeros.
  std::fill(expected.begin() + 100 * 4096 + 3 * 512, expected.begin() + 100 * 4096 + 4 * 512, '\0');
  EXPECT_EQ(FirstDifference(FileContent(dest_ + "/deep/big.bin"), expected), "same")
      << "the skipped sector reads as zeros, the rest of its block and the file intact";
}

}  // namespace
}  // namespace sm::recovery
