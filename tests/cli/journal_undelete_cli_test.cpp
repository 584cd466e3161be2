// End-to-end tests of recover --lost and ls --lost on volumes whose deleted files only the journal still maps:
// what is written is compared byte for byte with what the files held.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ext2/journal_deletion_fixture.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

namespace fs = std::filesystem;

std::string Cli() { return testing::BuildDir() + "/src/cli/salvagemeister-cli"; }

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files[fs::relative(item.path(), root).string()] = Content(item.path().string());
  return files;
}

class CliJournalTest : public ::testing::Test {
 protected:
  void Make(const testing::KernelDeletionCase& c, const std::vector<std::string>& afterwards = {}) {
    fixture_ = testing::MakeKernelDeletionImage(env_.root(), c);
    if (!afterwards.empty()) testing::RunDebugfs(fixture_.image, afterwards);
    disk_ = testing::MakeSinglePartitionDisk(env_.File("disk.img"), fixture_.image);
  }
  int Run(const std::string& command, std::string* output) {
    return testing::RunCommand("TZ=UTC " + Cli() + " --disk " + disk_ + " " + command + " </dev/null 2>&1", output);
  }

  testing::TestEnvironment env_;
  testing::KernelDeletionImage fixture_;
  std::string disk_;
};

TEST_F(CliJournalTest, RecoverLostWritesEveryDeletedFileUnderItsFormerPath) {
  Make({"ext3", 4096, 256, true});
  const std::string out = env_.File("out");
  std::string output;
  ASSERT_EQ(Run("recover --partition 0 --lost --deleted only --to " + out, &output), 0) << output;
  std::map<std::string, std::string> expected;
  for (const auto& [path, content] : fixture_.deleted) expected["Deleted File(s)/" + path] = content;
  const auto written = FilesBelow(out);
  for (const auto& [path, content] : expected) {
    ASSERT_TRUE(written.count(path)) << path << "\n" << output;
    EXPECT_TRUE(written.at(path) == content) << path;
  }
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_NE(output.find("Deleted files found through the journal : 4 (4 whole, 0 partial)"), std::string::npos)
      << output;
}

// Blocks given to another file since: the file is written with zeros there as NAME.partial; a file whose first
// block was given away is listed, not written. The list, the summary and a saved state say the same.
TEST_F(CliJournalTest, TakenBlocksMakePartialFilesAndTheStateFileKeepsThem) {
  Make({"ext3", 1024, 128, true});
  const uint64_t bigBlock = fixture_.dataBlocks.at("home/ann/big.bin").at(5);
  const uint64_t reportBlock = fixture_.dataBlocks.at("home/ann/report.odt").at(0);
  testing::RunDebugfs(fixture_.image, {"setb " + std::to_string(bigBlock), "setb " + std::to_string(reportBlock)});
  disk_ = testing::MakeSinglePartitionDisk(env_.File("disk.img"), fixture_.image);

  std::string output;
  const std::string state = env_.File("search.sav");
  ASSERT_EQ(Run("ls --partition 0 --lost --tsv --path '/Deleted File(s)/home/ann' --save-state " + state, &output), 0)
      << output;
  EXPECT_NE(output.find("big.bin\tDeleted FILE (partial)"), std::string::npos) << output;
  EXPECT_NE(output.find("report.odt\tDeleted FILE (overwritten)"), std::string::npos) << output;
  EXPECT_NE(output.find("old\tFolder"), std::string::npos) << output;
  EXPECT_NE(output.find("Deleted files found through the journal : 4 (2 whole, 1 partial, 1 overwritten"),
            std::string::npos)
      << output;

  std::string expectedBig = fixture_.deleted.at("home/ann/big.bin");
  std::fill_n(expectedBig.begin() + 5 * 1024, 1024, '\0');
  // The same from a new search and from the saved one: the state file keeps names and sizes, the maps are taken
  // from the journal again.
  for (const std::string& source : {std::string("--partition 0 --lost"), "--state " + state}) {
    SCOPED_TRACE(source);
    const std::string out = env_.File("out" + std::to_string(source.size()));
    Run("recover " + source + " --deleted only --to " + out, &output);
    const auto written = FilesBelow(out);
    ASSERT_TRUE(written.count("Deleted File(s)/home/ann/big.bin.partial")) << output;
    EXPECT_TRUE(written.at("Deleted File(s)/home/ann/big.bin.partial") == expectedBig);
    EXPECT_FALSE(written.count("Deleted File(s)/home/ann/big.bin"));
    EXPECT_FALSE(written.count("Deleted File(s)/home/ann/report.odt"));
    EXPECT_TRUE(written.at("Deleted File(s)/home/ann/old/a.txt") == fixture_.deleted.at("home/ann/old/a.txt"));
    EXPECT_NE(output.find("Listed but not written, its first block belongs to another file now: 1\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("kept as .partial: 1\n"), std::string::npos) << output;
  }
}

// A deleted file whose inode still maps its blocks, some of which a newer deleted file (brought back through the
// journal) held since: written with zeros there as .partial, from a new search and from a saved one alike.
TEST_F(CliJournalTest, BlocksANewerDeletedFileHeldAreNotWrittenAsTheOlderOnes) {
  const testing::ReusedBlockImage fixture =
      testing::MakeReusedBlockImage(env_.root(), {"OlderKeepsItsOwnMap", testing::DeletedBy::OwnMapKept});
  disk_ = testing::MakeSinglePartitionDisk(env_.File("disk.img"), fixture.image);
  std::string expected = fixture.older;
  for (size_t k = 0; k < fixture.olderBlocks.size(); ++k)
    if (std::find(fixture.newerBlocks.begin(), fixture.newerBlocks.end(), fixture.olderBlocks[k]) !=
        fixture.newerBlocks.end())
      std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(k * 1024),
                  std::min<size_t>(1024, expected.size() - k * 1024), '\0');
  ASSERT_NE(expected, fixture.older);

  std::string output;
  const std::string state = env_.File("search.sav");
  ASSERT_EQ(Run("ls --partition 0 --lost --save-state " + state, &output), 0) << output;
  EXPECT_NE(output.find("1 other deleted file(s) lost blocks to a newer deleted file"), std::string::npos) << output;
  for (const std::string& source : {std::string("--partition 0 --lost"), "--state " + state}) {
    SCOPED_TRACE(source);
    const std::string out = env_.File("out" + std::to_string(source.size()));
    Run("recover " + source + " --deleted only --to " + out, &output);
    const auto written = FilesBelow(out);
    const std::string olderName = "Deleted File(s)/Inode" + std::to_string(fixture.olderInode);
    ASSERT_TRUE(written.count(olderName + ".partial")) << output << ::testing::PrintToString(written.size());
    EXPECT_TRUE(written.at(olderName + ".partial") == expected);
    EXPECT_FALSE(written.count(olderName));
    ASSERT_TRUE(written.count("Deleted File(s)/docs/b.bin")) << output;
    EXPECT_TRUE(written.at("Deleted File(s)/docs/b.bin") == fixture.newer);
  }
}

// Inline files and symbolic links whose bytes only the journal's copy of their record still holds: written from
// that copy; a link as a file holding its target, never as a link.
TEST_F(CliJournalTest, BytesKeptInTheRecordAreWrittenFromTheJournalsCopy) {
  for (const auto kind : {testing::InRecordKind::InlineFolder, testing::InRecordKind::SymbolicLinks}) {
    const bool inlineFiles = kind == testing::InRecordKind::InlineFolder;
    SCOPED_TRACE(inlineFiles ? "inline files" : "symbolic links");
    const std::string scratch = env_.File(inlineFiles ? "inline" : "links");
    fs::create_directories(scratch);
    const testing::InRecordDeletionImage fixture = testing::MakeInRecordDeletionImage(scratch, kind);
    disk_ = testing::MakeSinglePartitionDisk(scratch + "/disk.img", fixture.image);
    const std::string out = scratch + "/out";
    std::string output;
    ASSERT_EQ(Run("recover --partition 0 --lost --deleted only --to " + out, &output), 0) << output;
    for (const auto& [path, content] : fixture.deleted) {
      const fs::path written = fs::path(out) / "Deleted File(s)" / path;
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written << "\n" << output;
      EXPECT_EQ(Content(written.string()), content) << path;
    }
  }
}

}  // namespace
}  // namespace sm
