// End-to-end tests of --save-state and --state on ls, recover and tree, and of the tree command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

using testing::RunCommand;

// TZ=UTC keeps printed times the same on any machine, so outputs from separate runs can be
// compared byte for byte.
std::string Cli() { return "TZ=UTC SALVAGEMEISTER_DISKS= " + testing::BuildDir() + "/src/cli/salvagemeister-cli"; }

// Sorting lets a test compare a set of lines without depending on the order they were printed in.
std::vector<std::string> SortedLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Folder rows carry the handle of their tree item as ID, which a lost-data search (a second tree) moves on.
std::string WithoutFolderIds(const std::string& tsv) {
  std::string out;
  std::istringstream in(tsv);
  for (std::string line; std::getline(in, line);) {
    // Only the last tab-separated column of a folder row is cut, e.g. "docs\tFolder\t17" becomes
    // "docs\tFolder"; file rows pass through whole.
    if (line.find("\tFolder\t") != std::string::npos) line = line.substr(0, line.rfind('\t'));
    out += line + "\n";
  }
  return out;
}

// Each test gets a fresh ext image holding report.txt, a 204803-byte pattern file, etc/hosts and
// doomed.txt. debugfs removes doomed.txt so a lost-data search finds a deleted entry.
class CliStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = env_.File("source");
    testing::WriteTreeFile(source_, "home/user/docs/report.txt", "quarterly figures\n");
    // 200 * 1024 + 3 bytes is not a whole number of blocks, so recovery must cut the last block
    // short to match the source.
    testing::WritePatternFile(source_ + "/home/user/big.bin", 200 * 1024 + 3, 7);
    testing::WriteTreeFile(source_, "etc/hosts", "127.0.0.1 localhost\n");
    testing::WriteTreeFile(source_, "doomed.txt", "to be deleted");
    testing::ExtFsOptions options;
    options.sourceDir = source_;
    const std::string fs = env_.File("fs.img");
    testing::MakeExtFileSystem(fs, options);
    testing::RunDebugfs(fs, {"rm /doomed.txt"});
    image_ = testing::MakeSinglePartitionDisk(env_.File("disk.img"), fs);
  }
  std::string Run(const std::string& args, int expectedStatus = 0) {
    std::string out;
    // stderr is merged into the captured output so error texts can be searched. A wrong exit
    // status is reported with the arguments and the output.
    EXPECT_EQ(RunCommand(Cli() + " " + args + " 2>&1", &out), expectedStatus) << args << "\n" << out;
    return out;
  }
  std::string Disk() const { return "--disk " + image_ + " "; }

  testing::TestEnvironment env_;
  std::string source_;
  std::string image_;
};

TEST_F(CliStateTest, SavedStateListsLikeTheAnalysisWithoutTheDisk) {
  // Two rounds: a quick analysis, then one with the lost-data search, each saved to its own state
  // file.
  for (const std::string lost : {"", "--lost "}) {
    SCOPED_TRACE(lost);
    const std::string state = env_.File(lost.empty() ? "quick.sav" : "lost.sav");
    const std::string analysed = Run(Disk() + "ls --partition 0 " + lost + "--recursive --tsv --save-state " + state);
    ASSERT_TRUE(std::filesystem::exists(state));
    const std::string loaded = Run("ls --state " + state + " --recursive --tsv");
    if (lost.empty()) {
      // Without the lost-data search the listing from the state must equal the analysed one
      // exactly, IDs included.
      EXPECT_EQ(loaded, analysed);
    } else {
      EXPECT_EQ(WithoutFolderIds(loaded), WithoutFolderIds(analysed));
      // The deleted doomed.txt must survive the round trip as a row under "/Deleted File(s)" whose
      // next column is Inode.
      EXPECT_NE(loaded.find("/Deleted File(s)\tInode"), std::string::npos) << loaded;
    }
  }
}

TEST_F(CliStateTest, TreePrintsTheDirectoryListFromAnAnalysisOrAState) {
  const std::string state = env_.File("tree.sav");
  const std::string analysed = Run(Disk() + "tree --partition 0 --save-state " + state);
  // Sorted comparison checks only which folders appear; the next check pins their order.
  EXPECT_EQ(SortedLines(analysed), (std::vector<std::string>{"Root-> etc", "Root-> home", "Root-> lost+found",
                                                             "home-> user", "home\\user-> docs"}));
  // Depth first: a folder's line is followed by the lines below it.
  EXPECT_NE(analysed.find("Root-> home\nhome-> user\nhome\\user-> docs\n"), std::string::npos) << analysed;
  // Loading the state must reproduce the analysed tree output exactly, order included.
  EXPECT_EQ(Run("tree --state " + state), analysed);
}

TEST_F(CliStateTest, RecoverFromAStateWritesTheSourceFilesByteForByte) {
  const std::string state = env_.File("r.sav");
  Run(Disk() + "ls --partition 0 --save-state " + state);
  const std::string out = env_.File("out");
  Run(Disk() + "recover --state " + state + " --to " + out + " --path /home --quiet");
  for (const char* file : {"home/user/docs/report.txt", "home/user/big.bin"}) {
    EXPECT_EQ(testing::FileSha256(out + "/" + file), testing::FileSha256(source_ + "/" + file)) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(out + "/etc"));
}

TEST_F(CliStateTest, StateErrors) {
  const std::string state = env_.File("e.sav");
  Run(Disk() + "tree --partition 0 --save-state " + state);
  const std::string cut = env_.File("cut.sav");
  std::filesystem::copy_file(state, cut);
  // Halving the file makes a state that opens but cannot be read to its end, which should be
  // reported as damaged.
  std::filesystem::resize_file(cut, std::filesystem::file_size(state) / 2);
  struct Case {
    std::string args;
    int status;
    std::string expected;
  };
  // Exit status 2 is expected for the conflicting options and 1 for the errors met while running.
  const Case cases[] = {
      {Disk() + "ls --partition 0 --state " + state, 2, "--state replaces --partition"},
      {"ls --state " + env_.File("missing.sav"), 1, "Unable to open file: " + env_.File("missing.sav")},
      {"ls --state " + cut, 1, "The recovery information file is damaged: " + cut},
      // Contents come from the disk, which a state does not replace.
      {"--disk " + env_.File("missing.img") + " recover --state " + state + " --to " + env_.File("out"), 1,
       "cannot open disk"},
      {Disk() + "ls --partition 0 --save-state " + env_.File("no/folder/x.sav"), 1, "Unable to open file"},
  };
  for (const Case& c : cases) {
    const std::string out = Run(c.args, c.status);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << "\n" << out;
  }
}

// A saved analysis copies files from the disk it names by sector: loaded against another disk, or against the
// same disk after its volume was made anew, it is refused instead of writing whatever those sectors hold.
TEST_F(CliStateTest, AStateOfAnotherVolumeIsRefusedBeforeAnythingIsWritten) {
  const std::string state = env_.File("a.sav");
  Run("--disk " + image_ + " ls --partition 0 --save-state " + state);
  testing::ExtFsOptions other;
  // 32 MiB gives a layout unlike the saved volume's. The blank sparse image has no volume at all.
  other.sizeBytes = 32 << 20;  // another layout
  testing::MakeExtFileSystem(env_.File("other-fs.img"), other);
  const std::string otherDisk = testing::MakeSinglePartitionDisk(env_.File("other.img"), env_.File("other-fs.img"));
  const std::string blank = env_.File("blank.img");
  testing::CreateSparseImage(blank, 64 << 20);
  for (const std::string& disk : {otherDisk, blank}) {
    const std::string out = Run("--disk " + disk + " recover --state " + state + " --to " + env_.File("out"), 1);
    EXPECT_NE(out.find("does not describe a volume of this disk"), std::string::npos) << out;
    // The refusal must come before any file is written into the output folder.
    EXPECT_FALSE(std::filesystem::exists(env_.File("out") + "/home")) << disk;
  }
  // The disk it came from still takes it.
  Run("--disk " + image_ + " recover --state " + state + " --to " + env_.File("out"));
  EXPECT_TRUE(std::filesystem::exists(env_.File("out") + "/home/user/docs/report.txt"));
}

TEST_F(CliStateTest, SaveStateNeverWritesOntoTheDiskBeingRead) {
  const std::string hardLink = env_.File("same-image.img");
  // The hard link and the symlink name the image under other paths, so the program must tell the
  // disk apart by what the path resolves to, not by its name.
  std::filesystem::create_hard_link(image_, hardLink);
  const std::string symlink = env_.File("image-link.sav");
  std::filesystem::create_symlink(image_, symlink);
  const std::string hash = testing::FileSha256(image_);
  struct stat before {};
  ASSERT_EQ(::stat(image_.c_str(), &before), 0);
  const std::string isADisk = "This is one of the disks being read; it is never written to";
  const std::string notAFile = "This is not a regular file; choose a file name";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {image_, isADisk}, {hardLink, isADisk}, {symlink, isADisk}, {"/dev/null", notAFile}, {env_.root(), notAFile}};
  for (const auto& [target, text] : cases) {
    for (const char* command : {"ls --partition 0", "recover --partition 0 --to "}) {
      std::string args = Disk() + command;
      // Only the recover command ends in a space after --to, so only it gets an output folder.
      if (args.ends_with(" ")) args += env_.File("out");
      const std::string out = Run(args + " --save-state " + target, 1);
      EXPECT_NE(out.find(text + ": " + target), std::string::npos) << args << "\n" << out;
    }
  }
  struct stat after {};
  ASSERT_EQ(::stat(image_.c_str(), &after), 0);
  EXPECT_EQ(testing::FileSha256(image_), hash);
  EXPECT_EQ(after.st_size, before.st_size);
  // Size, hash and modification time together show the image was neither written nor truncated by
  // any of the refused saves.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace sm
