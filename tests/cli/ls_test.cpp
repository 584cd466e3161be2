// End-to-end tests of salvagemeister-cli ls on a disk with one ext2 partition made by mke2fs -d.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

using testing::RunCommand;

std::string Cli() { return "TZ=UTC " + testing::BuildDir() + "/src/cli/salvagemeister-cli"; }

void SetMtime(const std::string& path, time_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The header line, then the other lines sorted: mke2fs -d adds entries in the source folder's readdir order.
std::vector<std::string> HeaderThenSorted(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() > 1) std::sort(lines.begin() + 1, lines.end());
  return lines;
}

class CliLsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = env_.File("source");
    testing::WriteTreeFile(source, "docs/a.txt", "alpha");
    testing::WriteTreeFile(source, "docs/inner/b.txt", "bravo!");
    testing::WriteTreeFile(source, "readme.txt", "hello\n");
    testing::WriteTreeFile(source, "doomed.txt", "to be deleted");
    for (const auto& item : std::filesystem::recursive_directory_iterator(source)) SetMtime(item.path(), 1141722300);
    testing::ExtFsOptions options;
    options.sourceDir = source;
    const std::string fs = env_.File("fs.img");
    testing::MakeExtFileSystem(fs, options);
    testing::RunDebugfs(fs, {"rm /doomed.txt"});
    image_ = testing::MakeSinglePartitionDisk(env_.File("disk.img"), fs);
  }
  std::string Run(const std::string& args, int expectedStatus = 0) {
    std::string out;
    EXPECT_EQ(RunCommand(Cli() + " --disk " + image_ + " " + args + " 2>&1", &out), expectedStatus) << out;
    return out;
  }

  testing::TestEnvironment env_;
  std::string image_;
};

TEST_F(CliLsTest, ListsTheRootAndANamedFolderAsTsv) {
  auto root = HeaderThenSorted(Run("ls --partition 0 --tsv"));
  // A file's ID is its inode, which depends on the order mke2fs met the source files in.
  ASSERT_EQ(root.size(), 4u);
  ASSERT_TRUE(root[3].starts_with("readme.txt\t"));
  root[3] = root[3].substr(0, root[3].rfind('\t'));
  // Folder IDs are tree handles: the top item is 1, lost+found (made first by mke2fs) 2, docs 3. lost+found
  // carries mke2fs's pinned creation time.
  EXPECT_EQ(root, (std::vector<std::string>{"Name\tType\tSize\tDate\tTime\tID",
                                            "docs\tFolder\t1024\t07-Mar-2006\t09:05:00\t3",
                                            "lost+found\tFolder\t12288\t03-Jan-2007\t20:09:00\t2",
                                            "readme.txt\tRegular FILE\t6\t07-Mar-2006\t09:05:00"}));
  const auto docs = HeaderThenSorted(Run("ls --partition 0 --path /docs --tsv"));
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_TRUE(docs[1].starts_with("a.txt\tRegular FILE\t5\t07-Mar-2006\t09:05:00\t")) << docs[1];
  EXPECT_TRUE(docs[2].starts_with("inner\tFolder\t1024\t07-Mar-2006\t09:05:00\t")) << docs[2];
}

TEST_F(CliLsTest, RecursiveListingPrefixesEachRowWithItsFolderPath) {
  const auto lines = HeaderThenSorted(Run("ls --partition 0 --recursive --tsv"));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Path\tName\tType\tSize\tDate\tTime\tID");
  std::vector<std::string> pathAndName;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t second = lines[i].find('\t', lines[i].find('\t') + 1);
    pathAndName.push_back(lines[i].substr(0, second));
  }
  EXPECT_EQ(pathAndName, (std::vector<std::string>{"/\tdocs", "/\tlost+found", "/\treadme.txt", "/docs\ta.txt",
                                                   "/docs\tinner", "/docs/inner\tb.txt"}));
}

TEST_F(CliLsTest, LostSearchListsTheDeletedFile) {
  const auto lines = HeaderThenSorted(Run("ls --partition 0 --lost --path '/Deleted File(s)' --tsv"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("Inode")) << lines[1];
  EXPECT_NE(lines[1].find("\tDeleted FILE\t13\t07-Mar-2006\t09:05:00\t"), std::string::npos) << lines[1];
}

TEST_F(CliLsTest, PlainOutputAndErrors) {
  const std::string plain = Run("ls --partition 0 --path docs/inner --quiet");
  EXPECT_TRUE(plain.starts_with("b.txt  Regular FILE  6  07-Mar-2006  09:05:00  ")) << plain;
  EXPECT_NE(Run("ls --partition 1", 1).find("no partition 1"), std::string::npos);
  EXPECT_NE(Run("ls --partition 0 --path /nowhere", 1).find("no folder /nowhere"), std::string::npos);
  EXPECT_NE(Run("ls", 2).find("--partition"), std::string::npos);
  // A Linux partition without a file system.
  testing::WriteTableSector(image_, 0, {{0x83, 40000, 100}});
  EXPECT_NE(Run("ls --partition 0", 1).find("No valid superblock found"), std::string::npos);
}

// A folder whose block cannot be read, or holds a broken entry, is said to be damaged (stderr and exit status 3):
// its listing is not passed off as complete.
TEST_F(CliLsTest, DamagedFoldersAreSaidAndTheStatusIsThree) {
  const std::string fs = env_.File("fs.img");
  const uint64_t block = testing::FileBlock(fs, "/docs", 0);
  const uint64_t sector = 2048 + block * 2;  // 1 KiB blocks, the partition at sector 2048
  std::string out = Run("--fail-sectors " + std::to_string(sector) +
                            " --on-bad-sector skip-all ls --partition 0 "
                            "--path /docs",
                        3);
  EXPECT_NE(out.find("damaged part(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("block " + std::to_string(block)), std::string::npos) << out;
  // A rec_len of 0 in the folder's first entry.
  testing::WriteBytesAt(image_, sector * 512 + 4, {0, 0});
  out = Run("ls --partition 0 --path /docs", 3);
  EXPECT_NE(out.find("a damaged entry"), std::string::npos) << out;
  EXPECT_EQ(Run("tree --partition 0", 3).find("docs-> inner"), std::string::npos);
}

// A name from the disk cannot split a row or send escape sequences to the terminal: control characters are
// printed escaped, in plain and in TSV output, and in the folder paths of a recursive listing.
TEST(CliLsNamesTest, ControlCharactersInNamesArePrintedEscaped) {
  testing::TestEnvironment env;
  const std::string source = env.File("source");
  const std::string odd = std::string("line\nbreak\ttab\x1b[31mred");
  testing::WriteTreeFile(source, odd + "/inner.txt", "x");
  testing::ExtFsOptions options;
  options.sourceDir = source;
  testing::MakeExtFileSystem(env.File("fs.img"), options);
  const std::string image = testing::MakeSinglePartitionDisk(env.File("disk.img"), env.File("fs.img"));
  for (const char* args : {" ls --partition 0 --tsv", " ls --partition 0", " ls --partition 0 --recursive --tsv"}) {
    std::string out;
    ASSERT_EQ(RunCommand(Cli() + " --disk " + image + args, &out), 0) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << args;
    EXPECT_NE(out.find("line\\nbreak\\ttab\\x1B[31mred"), std::string::npos) << args << "\n" << out;
    for (const std::string& line : HeaderThenSorted(out))  // the name is never split over two rows
      if (line.find("break") != std::string::npos) EXPECT_NE(line.find("line\\nbreak"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace sm
