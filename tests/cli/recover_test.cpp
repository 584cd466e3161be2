// End-to-end tests of salvagemeister-cli recover: what it writes is compared byte for byte with the source tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

constexpr uint32_t kStart = 2048;

std::string Cli() { return testing::BuildDir() + "/src/cli/salvagemeister-cli"; }

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string data(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return data;
}

// Writes `bytes` at `offset` of a file, making it (and its holes) as needed.
void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) f.open(path, std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SetMtime(const std::string& path, time_t mtime) {
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The file names recover writes: reserved characters of file names become '_', folder names stay.
std::string RecoveredName(const std::string& relative) {
  fs::path p(relative);
  std::string file = p.filename().string();
  for (char& c : file)
    if (std::string(":*?\"<>|\\").find(c) != std::string::npos) c = '_';
  return (p.parent_path() / file).string();
}

// Every regular file below `root` by relative path.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files[fs::relative(item.path(), root).string()] = Content(item.path().string());
  return files;
}

class CliRecoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    src_ = env_.File("src");
    fs::create_directories(src_);
    out_ = env_.File("out");
  }

  // Makes the file system from src_, puts it in partition 0 of a disk image and makes that disk 0.
  void MakeDisk(uint32_t blockSize = 4096, uint64_t sizeBytes = 24 << 20, std::vector<std::string> debugfs = {},
                const std::string& fsType = "ext2", std::vector<std::string> mke2fsArgs = {}) {
    fsImage_ = env_.File("fs.img");
    testing::ExtFsOptions options;
    options.fsType = fsType;
    options.blockSize = blockSize;
    options.sizeBytes = sizeBytes;
    options.sourceDir = src_;
    options.extraArgs = std::move(mke2fsArgs);
    if (!options.extraArgs.empty()) options.inodeSize = 256;  // room for the attributes of inline data
    testing::MakeExtFileSystem(fsImage_, options);
    if (!debugfs.empty()) testing::RunDebugfs(fsImage_, debugfs);
    PutOnDisk();
  }

  void PutOnDisk() {
    disk_ = env_.File("disk.img");
    const uint64_t fsSize = fs::file_size(fsImage_);
    testing::CreateSparseImage(disk_, kStart * 512ull + fsSize);
    testing::WriteTableSector(disk_, 0, {{0x83, kStart, static_cast<uint32_t>(fsSize / 512)}});
    testing::CopyIntoImage(disk_, kStart, fsImage_);
  }

  int Recover(const std::string& extra, std::string* output = nullptr) {
    std::string text;
    const int status = RunCommand("TZ=UTC " + Cli() + " --disk " + disk_ + " recover --partition 0 --to " + out_ + " " +
                                      extra + " </dev/null 2>&1",
                                  &text);
    if (output) *output = text;
    return status;
  }

  std::map<std::string, std::string> ExpectedFiles() {
    std::map<std::string, std::string> expected;
    for (const auto& [path, content] : FilesBelow(src_)) expected[RecoveredName(path)] = content;
    return expected;
  }

  // Compares contents without printing megabytes when they differ.
  void ExpectSameFiles(const std::map<std::string, std::string>& actual,
                       const std::map<std::string, std::string>& expected) {
    for (const auto& [path, content] : expected) {
      auto it = actual.find(path);
      if (it == actual.end()) {
        ADD_FAILURE() << "missing " << path;
        continue;
      }
      EXPECT_TRUE(it->second == content) << path << ": " << it->second.size() << " bytes, expected " << content.size();
    }
    for (const auto& [path, content] : actual) EXPECT_TRUE(expected.count(path)) << "unexpected " << path;
  }

  testing::TestEnvironment env_;
  std::string src_, out_, fsImage_, disk_;
};

TEST_F(CliRecoverTest, EverythingComesBackByteForByteWithItsTimes) {
  testing::WritePatternFile(src_ + "/sizes/one_block", 4096, 1);
  testing::WritePatternFile(src_ + "/sizes/block_plus_one", 4097, 2);
  testing::WritePatternFile(src_ + "/sizes/five_thousand", 5000, 3);
  testing::WriteTreeFile(src_, "sizes/empty", "");
  testing::WriteTreeFile(src_, "root file.txt", "lies directly in the root");
  // Holes among the direct blocks, and a double-indirect range whose middle indirect block is all hole.
  WriteAt(src_ + "/sparse/direct_holes", 0, std::string(100, 'a'));
  WriteAt(src_ + "/sparse/direct_holes", 5 * 4096 + 7, std::string(4096, 'b'));
  WriteAt(src_ + "/sparse/direct_holes", 11 * 4096, "end");
  const uint64_t doubleStart = (12 + 1024) * 4096ull;
  WriteAt(src_ + "/sparse/double_holes", 0, "head");
  WriteAt(src_ + "/sparse/double_holes", doubleStart + 3 * 4096, std::string(9000, 'c'));
  WriteAt(src_ + "/sparse/double_holes", doubleStart + 2 * 1024 * 4096ull + 17, std::string(5000, 'd'));
  WriteAt(src_ + "/sparse/trailing_hole", 0, "x");
  fs::resize_file(src_ + "/sparse/trailing_hole", 3 * 4096 + 10);
  testing::WritePatternFile(src_ + "/big/two_megabytes", 2 * 1048576 + 333, 4);
  testing::WriteTreeFile(src_, "names/a:b*c?d\"e<f>g|h\\i.txt", "reserved characters");
  testing::WriteTreeFile(src_, "names/fol:der/inner.txt", "folder names stay as they are");
  SetMtime(src_ + "/sizes/five_thousand", 1136073600);
  MakeDisk();

  std::string output;
  ASSERT_EQ(Recover("", &output), 0) << output;
  ExpectSameFiles(FilesBelow(out_), ExpectedFiles());
  for (const char* line : {"Written whole: 11\n", "Written with zeros where the disk could not be read: 0\n",
                           "Renamed to keep apart names that became equal: 0\n", "Not replaced: 0\n", "Failed: 0\n"})
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
  struct stat st {};
  ASSERT_EQ(::stat((out_ + "/sizes/five_thousand").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1136073600);
  EXPECT_TRUE(fs::is_directory(out_ + "/lost+found"));
}

// The usage line names --start and --search beside --partition: a volume no table lists (here a bare file
// system image, as a disk of its own) is copied out by its first sector.
TEST_F(CliRecoverTest, AVolumeNoTableListsIsCopiedOutByItsFirstSector) {
  testing::WritePatternFile(src_ + "/docs/report.bin", 9000, 5);
  testing::WriteTreeFile(src_, "root file.txt", "in the root");
  MakeDisk();
  std::string output;
  const int status = RunCommand("TZ=UTC " + Cli() + " --disk " + fsImage_ + " recover --start 0 --to " + out_ +
                                    " </dev/null 2>&1",
                                &output);
  ASSERT_EQ(status, 0) << output;
  ExpectSameFiles(FilesBelow(out_), ExpectedFiles());
}

TEST_F(CliRecoverTest, OneKilobyteBlocksReachTheTripleIndirectBlock) {
  // 12 + 256 + 65536 blocks are mapped below the triple-indirect block: the tail lies beyond them.
  const uint64_t tripleStart = (12 + 256 + 65536) * 1024ull;
  WriteAt(src_ + "/deep/triple", 0, "start");
  WriteAt(src_ + "/deep/triple", tripleStart + 4000, std::string(3000, 't'));
  testing::WritePatternFile(src_ + "/deep/double", 300 * 1024 + 5, 9);
  MakeDisk(1024, 16 << 20);
  std::string output;
  ASSERT_EQ(Recover("--path /deep", &output), 0) << output;
  ExpectSameFiles(FilesBelow(out_), ExpectedFiles());
}

TEST_F(CliRecoverTest, Ext4FilesComeBackByteForByteWithTheirTimes) {
  testing::WritePatternFile(src_ + "/sizes/one_block", 4096, 1);
  testing::WritePatternFile(src_ + "/sizes/five_thousand", 5000, 3);
  testing::WriteTreeFile(src_, "sizes/empty", "");
  testing::WritePatternFile(src_ + "/big/three_megabytes", 3 * 1048576 + 333, 4);
  WriteAt(src_ + "/sparse/holes", 0, std::string(100, 'a'));
  WriteAt(src_ + "/sparse/holes", 40 * 4096 + 7, std::string(4096, 'b'));
  WriteAt(src_ + "/sparse/holes", 300 * 4096, "end");
  WriteAt(src_ + "/sparse/trailing_hole", 0, "x");
  fs::resize_file(src_ + "/sparse/trailing_hole", 30 * 4096 + 10);
  for (int i = 0; i < 500; ++i) testing::WriteTreeFile(src_, "many/n" + std::to_string(i), std::to_string(i));
  SetMtime(src_ + "/sizes/five_thousand", 1136073600);
  MakeDisk(4096, 32 << 20, {}, "ext4");

  std::string output;
  ASSERT_EQ(Recover("", &output), 0) << output;
  ExpectSameFiles(FilesBelow(out_), ExpectedFiles());
  EXPECT_NE(output.find("Failed: 0"), std::string::npos) << output;
  struct stat st {};
  ASSERT_EQ(::stat((out_ + "/sizes/five_thousand").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1136073600);
}

// Small files and folders whose data lies in the inode itself (i_block, then the value of the "system.data"
// extended attribute), beside ordinary ones: every file comes back whole, every folder with all its entries.
TEST_F(CliRecoverTest, InlineDataFilesAndFoldersComeBackByteForByte) {
  testing::WriteTreeFile(src_, "tiny/five", "12345");
  testing::WritePatternFile(src_ + "/tiny/sixty", 60, 1);
  testing::WritePatternFile(src_ + "/tiny/whole_block", 4000, 3);
  testing::WriteTreeFile(src_, "tiny/empty", "");
  for (int i = 0; i < 3; ++i) testing::WriteTreeFile(src_, "small_folder/n" + std::to_string(i), "x");
  fs::create_directories(src_ + "/small_folder/empty_folder");
  SetMtime(src_ + "/tiny/five", 1136073600);
  // mke2fs keeps up to 60 bytes in i_block; what the kernel puts beyond them goes into the attribute: a file's
  // tail, and a folder's further entries (here one more name for "five").
  const std::string tail = "and its tail, kept in the attribute";
  testing::WriteTreeFile(env_.File("values"), "tail", tail);
  MakeDisk(4096, 16 << 20, {}, "ext4", {"-O", "inline_data"});
  const std::string five = testing::RunDebugfs(fsImage_, {"stat /tiny/five"}, false);
  const uint32_t fiveInode = static_cast<uint32_t>(std::stoul(five.substr(five.find("Inode: ") + 7)));
  std::string entry(16, '\0');  // inode, rec_len 16, name length 5, type 1 (file), "extra" and padding
  for (int i = 0; i < 4; ++i) entry[i] = static_cast<char>(fiveInode >> (8 * i));
  entry[4] = 16;
  entry[6] = 5;
  entry[7] = 1;
  entry.replace(8, 5, "extra");
  testing::WriteTreeFile(env_.File("values"), "entry", entry);
  testing::RunDebugfs(
      fsImage_, {"ea_set -f " + env_.File("values/tail") + " /tiny/sixty system.data",
                 "sif /tiny/sixty size " + std::to_string(60 + tail.size()),
                 "ea_set -f " + env_.File("values/entry") + " /small_folder system.data", "sif /small_folder size 76"});
  PutOnDisk();
  const std::string sixty = testing::RunDebugfs(fsImage_, {"stat /tiny/sixty", "ls /small_folder"}, false);
  ASSERT_NE(sixty.find("Size of inline data: " + std::to_string(60 + tail.size())), std::string::npos) << sixty;
  ASSERT_NE(sixty.find("extra"), std::string::npos) << sixty;  // the fixture is what it claims
  std::ofstream(src_ + "/tiny/sixty", std::ios::app) << tail;
  testing::WriteTreeFile(src_, "small_folder/extra", "12345");

  std::string output;
  ASSERT_EQ(Recover("", &output), 0) << output;
  ExpectSameFiles(FilesBelow(out_), ExpectedFiles());
  EXPECT_TRUE(fs::is_directory(out_ + "/small_folder/empty_folder"));
  struct stat st {};
  ASSERT_EQ(::stat((out_ + "/tiny/five").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1136073600);
}

TEST_F(CliRecoverTest, AVolumeWithFeaturesItCannotReadIsRefusedByName) {
  testing::WriteTreeFile(src_, "a.txt", "a");
  MakeDisk(4096, 16 << 20, {"feature -metadata_csum"}, "ext4");
  // s_feature_incompat gains encrypt (which this program does not read) and an unnamed bit.
  std::ifstream in(fsImage_, std::ios::binary);
  in.seekg(1024 + 96);
  uint8_t word[4] = {};
  in.read(reinterpret_cast<char*>(word), 4);
  in.close();
  word[2] |= 0x01;  // 0x10000 encrypt
  word[3] |= 0x40;  // 0x40000000
  testing::WriteBytesAt(fsImage_, 1024 + 96, {word[0], word[1], word[2], word[3]});
  PutOnDisk();
  std::string output;
  EXPECT_EQ(Recover("", &output), 1) << output;
  EXPECT_NE(output.find("unsupported file-system features: encrypt, incompat_0x40000000"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(out_ + "/a.txt"));
}

// A triple-indirect block that names itself, with a size of 12 GiB: the copy writes what the map holds and stops,
// the file is named among those not written whole, and the status is 3 (it used to write gigabytes).
TEST_F(CliRecoverTest, ASelfReferencingIndirectBlockEndsTheCopyAtWhatTheMapHolds) {
  testing::WriteTreeFile(src_, "f.bin", std::string(5000, 'x'));
  MakeDisk(4096, 24 << 20);
  // A free block far from the data, made to point to itself.
  const uint32_t loop = 5000;
  testing::RunDebugfs(fsImage_, {"sif /f.bin block[TIND] " + std::to_string(loop), "sif /f.bin size 12884901888"});
  std::vector<uint8_t> self(4096, 0);
  for (int i = 0; i < 4; ++i) self[i] = static_cast<uint8_t>(loop >> (8 * i));
  testing::WriteBytesAt(fsImage_, uint64_t{loop} * 4096, self);
  PutOnDisk();
  std::string output;
  EXPECT_EQ(Recover("", &output), 3) << output;
  ASSERT_TRUE(fs::exists(out_ + "/f.bin")) << output;
  EXPECT_LE(fs::file_size(out_ + "/f.bin"), uint64_t{2} * 4096);
  std::ifstream in(out_ + "/f.bin", std::ios::binary);
  std::string head(5000, '\0');
  in.read(head.data(), 5000);
  EXPECT_EQ(head, std::string(5000, 'x'));
  EXPECT_NE(output.find("f.bin"), std::string::npos) << output;
}

TEST_F(CliRecoverTest, DeletedFilesComeBackFromTheLostDataSearch) {
  testing::WritePatternFile(src_ + "/keep/alive.bin", 20000, 5);
  testing::WritePatternFile(src_ + "/gone/deleted.bin", 30000, 6);
  testing::WritePatternFile(src_ + "/gone/deleted_too.bin", 7000, 7);
  const std::string deleted = Content(src_ + "/gone/deleted.bin");
  const std::string deletedToo = Content(src_ + "/gone/deleted_too.bin");
  MakeDisk(1024, 8 << 20, {"rm /gone/deleted.bin", "rm /gone/deleted_too.bin"});

  std::string output;
  ASSERT_EQ(Recover("--lost --deleted only", &output), 0) << output;
  std::multiset<std::string> contents;
  for (const auto& [path, content] : FilesBelow(out_)) {
    EXPECT_TRUE(path.starts_with("Deleted File(s)/Inode")) << path;
    contents.insert(content);
  }
  EXPECT_EQ(contents.size(), 2u);
  EXPECT_TRUE(contents.count(deleted) == 1 && contents.count(deletedToo) == 1);
  EXPECT_NE(output.find("Written whole: 2\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Skipped by filters: 1\n"), std::string::npos) << output;

  fs::remove_all(out_);
  ASSERT_EQ(Recover("--lost --deleted exclude", &output), 0) << output;
  ExpectSameFiles(FilesBelow(out_), {{"keep/alive.bin", Content(src_ + "/keep/alive.bin")}});
}

TEST_F(CliRecoverTest, FiltersSelectByExtensionDateAndFolder) {
  const std::map<std::string, time_t> files = {
      {"docs/REPORT.DOC", 1104537600},  // 2005-01-01 00:00 UTC: the first moment of the After day
      {"docs/notes.txt", 1136073599},   // 2005-12-31 23:59:59: the last moment of the Before day
      {"docs/Makefile", 1120000000},    // 2005, but no dot: compared as a whole
      {"docs/CORE", 1120000000},        // no dot, equals an extension
      {"old/letter.doc", 1104537599},   // 2004-12-31 23:59:59
      {"new/sheet.xls", 1136073600},    // 2006-01-01 00:00
      {"top.doc", 1120000000},
  };
  for (const auto& [path, mtime] : files) {
    testing::WriteTreeFile(src_, path, path);
    SetMtime(src_ + "/" + path, mtime);
  }
  MakeDisk(1024, 4 << 20);
  struct Case {
    std::string args;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"--ext doc,CORE", {"docs/REPORT.DOC", "docs/CORE", "old/letter.doc", "top.doc"}},
      {"--after 01/01/2005 --before 31/12/2005",
       {"docs/REPORT.DOC", "docs/notes.txt", "docs/Makefile", "docs/CORE", "top.doc"}},
      {"--ext doc --after 01/01/2005", {"docs/REPORT.DOC", "top.doc"}},
      {"--path /docs --path /new",
       {"docs/REPORT.DOC", "docs/notes.txt", "docs/Makefile", "docs/CORE", "new/sheet.xls"}},
      {"--path /old --ext xls", {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    std::string output;
    ASSERT_EQ(Recover(c.args, &output), 0) << c.args << "\n" << output;
    std::set<std::string> written;
    for (const auto& [path, content] : FilesBelow(out_)) written.insert(path);
    EXPECT_EQ(written, c.expected) << c.args;
  }
}

TEST_F(CliRecoverTest, HostileNamesNeverLeadOutsideTheDestination) {
  // Entries made with harmless names of the right lengths, then renamed in the image's directory blocks.
  testing::WriteTreeFile(src_, "PQPQ/inside.txt", "in a folder whose name holds a slash");
  testing::WriteTreeFile(src_, "ZZZZZZ/deeper.txt", "in a folder named ../up");
  testing::WriteTreeFile(src_, "XXXXXXXXXXXX", "a file named ../../escape");
  testing::WriteTreeFile(src_, "QQ", "a file named ..");
  testing::WriteTreeFile(src_, "W", "a file named .");
  MakeDisk(1024, 4 << 20);
  std::string image = Content(fsImage_);
  auto rename = [&](const std::string& from, const std::string& to) {
    // The name follows the 8-byte entry header; the name length byte sits 2 bytes before it. A one-letter name is
    // searched for with its length and type bytes.
    const size_t at = image.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    if (from[0] != '\x01') {
      ASSERT_EQ(static_cast<uint8_t>(image[at - 2]), from.size());
    }
    image.replace(at, from.size(), to);
  };
  rename("PQPQ", "p/q/");
  rename("ZZZZZZ", "../up/");
  rename("XXXXXXXXXXXX", "../../escape");
  rename("QQ", "..");
  rename(std::string("\x01\x01W", 3), std::string("\x01\x01.", 3));
  std::ofstream(fsImage_, std::ios::binary) << image;
  PutOnDisk();

  const std::string sandbox = env_.File("sandbox");
  out_ = sandbox + "/out";
  fs::create_directories(out_);
  std::string output;
  ASSERT_EQ(Recover("", &output), 0) << output;
  // Only the destination folder exists in the sandbox, and the escape target above it was never made.
  std::vector<std::string> inSandbox;
  for (const auto& item : fs::directory_iterator(sandbox)) inSandbox.push_back(item.path().filename().string());
  EXPECT_EQ(inSandbox, std::vector<std::string>{"out"});
  EXPECT_FALSE(fs::exists(env_.File("escape")));
  ExpectSameFiles(FilesBelow(out_), {{"p_q_/inside.txt", "in a folder whose name holds a slash"},
                                     {".._up_/deeper.txt", "in a folder named ../up"},
                                     {".._.._escape", "a file named ../../escape"},
                                     {"__", "a file named .."},
                                     {"_", "a file named ."}});
}

TEST_F(CliRecoverTest, ExistingFilesFailuresAndUsage) {
  testing::WriteTreeFile(src_, "a.txt", "new a");
  testing::WriteTreeFile(src_, "b.txt", "new b");
  MakeDisk(1024, 4 << 20);
  testing::WriteTreeFile(out_, "a.txt", "old a");
  fs::create_directories(out_ + "/b.txt");  // a folder where a file must go: it cannot be written

  std::string output;
  EXPECT_EQ(Recover("", &output), 0) << "unattended, existing files are kept\n" << output;
  EXPECT_NE(output.find("Written whole: 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Not replaced: 2\nFailed: 0\n"), std::string::npos) << output;
  EXPECT_EQ(Content(out_ + "/a.txt"), "old a");

  EXPECT_EQ(Recover("--replace yes", &output), 1) << output;
  EXPECT_NE(output.find("Written whole: 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Failed: 1\n  " + out_ + "/b.txt: Is a directory\n"), std::string::npos) << output;
  EXPECT_EQ(Content(out_ + "/a.txt"), "new a");

  struct Case {
    std::string args;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {"--ext jpeg2", 2, "Extension should not exceed more than 4 characters"},
      {"--ext .doc", 2, "Do not include \".\" (DOT) in extension."},
      {"--after 32/01/2005", 2, "--after needs a date DD/MM/YYYY"},
      {"--replace maybe", 2, "--replace must be ask, yes or no"},
      // The dialog switches an inverted range off; the command line refuses it instead of copying everything.
      {"--after 01/01/2010 --before 31/12/2005", 2, "--after must not be later than --before"},
      {"--after 02/03/2005 --before 01/03/2005", 2, "--after must not be later than --before"},
      {"--after 01/01/2100", 2, "--after must not be later than --before"},
      {"--path /nowhere", 1, "no folder /nowhere"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Recover(c.args, &output), c.status) << c.args << "\n" << output;
    EXPECT_NE(output.find(c.text), std::string::npos) << c.args << "\n" << output;
  }
  testing::WriteTreeFile(env_.root(), "plain", "a file");
  out_ = env_.File("plain/sub");
  EXPECT_EQ(Recover("", &output), 1);
  EXPECT_NE(output.find("Inavalid Path"), std::string::npos) << output;
}

TEST_F(CliRecoverTest, ExitStatusesSayWhetherEveryFileWasWrittenWhole) {
  testing::WritePatternFile(src_ + "/data/big.bin", 200 * 1024, 8);
  testing::WriteTreeFile(src_, "data/small.txt", "small");
  testing::WriteTreeFile(src_, "emptied.txt", "its blocks are gone");
  std::vector<std::string> debugfs;
  for (int k = 0; k < 15; ++k) debugfs.push_back("sif /emptied.txt block[" + std::to_string(k) + "] 0");
  debugfs.push_back("rm /emptied.txt");
  MakeDisk(1024, 4 << 20, debugfs);
  const uint64_t sector = kStart + testing::FileBlock(fsImage_, "/data/big.bin", 10) * 2;
  const std::string big = Content(src_ + "/data/big.bin");

  struct Case {
    std::string name;
    std::string prefix;  // before the command
    std::string args;
    int status;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"every file whole", "", "--path /data", 0, {"Written whole: 2\n", "Failed: 0\n"}},
      {"an unreadable sector written as zeros, named",
       "",
       "--path /data --bad-sectors skip --fail-sectors " + std::to_string(sector),
       3,
       {"Written with zeros where the disk could not be read: 1\n  " + out_ + "/data/big.bin\n"}},
      {"a deleted file with no data left",
       "",
       "--lost --deleted only",
       3,
       {"Listed but not written, no data left in the inode: 1\n  " + out_ + "/Deleted File(s)/Inode"}},
      {"a destination that fills up: the file is named, no stub is left",
       "trap '' XFSZ; ulimit -f 100; exec env ",
       "--path /data",
       1,
       {"Failed: 1\n  " + out_ + "/data/big.bin: File too large\n", "Written whole: 1\n"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    std::string output;
    const std::string command = "TZ=UTC " + Cli() + " --disk " + disk_ + " recover --partition 0 --to " + out_ + " " +
                                c.args + " </dev/null 2>&1";
    const int status = RunCommand(c.prefix.empty() ? command : "sh -c \"" + c.prefix + command + "\"", &output);
    EXPECT_EQ(status, c.status) << c.name << "\n" << output;
    for (const std::string& text : c.texts) EXPECT_NE(output.find(text), std::string::npos) << c.name << "\n" << output;
  }
  // After the full destination: only the small file stands, no stub and no temporary file; a second run with
  // the default answer (keep existing files) writes the one that failed.
  EXPECT_EQ(FilesBelow(out_), (std::map<std::string, std::string>{{"data/small.txt", "small"}}));
  std::string output;
  EXPECT_EQ(Recover("--path /data", &output), 0) << output;
  EXPECT_EQ(FilesBelow(out_), (std::map<std::string, std::string>{{"data/small.txt", "small"}, {"data/big.bin", big}}));
  EXPECT_NE(output.find("Written whole: 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Not replaced: 1\n"), std::string::npos) << output;
}

TEST_F(CliRecoverTest, LinksPlantedInTheDestinationAndClashingNames) {
  testing::WriteTreeFile(src_, "d1/a.txt", "a");
  testing::WriteTreeFile(src_, "col:1", "colon");
  testing::WriteTreeFile(src_, "col?1", "question");
  testing::WriteTreeFile(src_, "col_1", "underscore");
  MakeDisk(1024, 4 << 20);
  const std::string elsewhere = env_.File("elsewhere");
  testing::WriteTreeFile(elsewhere, "a.txt", "not yours to replace");
  fs::create_directories(out_);
  fs::create_directory_symlink(elsewhere, out_ + "/d1");

  std::string output;
  EXPECT_EQ(Recover("--replace yes", &output), 1) << output;
  EXPECT_EQ(Content(elsewhere + "/a.txt"), "not yours to replace");
  EXPECT_NE(output.find("Folders that could not be made: 1\n  " + out_ + "/d1: "), std::string::npos) << output;
  EXPECT_NE(output.find("Failed: 1\n  " + out_ + "/d1/a.txt: "), std::string::npos) << output;
  std::multiset<std::string> contents;
  for (const auto& [path, content] : FilesBelow(out_))
    if (path.starts_with("col_1")) contents.insert(content);
  EXPECT_EQ(contents, (std::multiset<std::string>{"colon", "question", "underscore"}));
  EXPECT_NE(output.find("Renamed to keep apart names that became equal: 2\n  " + out_ + "/col_1 -> " + out_ +
                        "/col_1~2\n  " + out_ + "/col_1 -> " + out_ + "/col_1~3\n"),
            std::string::npos)
      << output;
}

TEST_F(CliRecoverTest, ADestinationOnTheDiskBeingReadNeedsAllowSameDisk) {
  // A block device node for the file system the destination lies on stands for "the disk being read".
  struct stat here {};
  ASSERT_EQ(::stat(env_.root().c_str(), &here), 0);
  disk_ = env_.File("this-disk");
  if (::mknod(disk_.c_str(), S_IFBLK | 0600, here.st_dev) != 0) GTEST_SKIP() << "cannot make device nodes here";
  std::string output;
  EXPECT_EQ(Recover("", &output), 1) << output;
  EXPECT_NE(output.find("lies on " + disk_ + ", the disk being read"), std::string::npos) << output;
  EXPECT_NE(output.find("--allow-same-disk"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(out_)) << "refused before anything is made";
  // With the option the command goes on (and here fails later, on a device that holds no partition table).
  Recover("--allow-same-disk", &output);
  EXPECT_EQ(output.find("the disk being read"), std::string::npos) << output;
}

TEST_F(CliRecoverTest, CtrlCStopsTheRunPrintsTheSummaryAndExits130) {
  testing::WriteTreeFile(src_, "asked.txt", "new");
  for (int i = 0; i < 20; ++i) testing::WriteTreeFile(src_, "more/file" + std::to_string(i), "more");
  MakeDisk(1024, 4 << 20);
  testing::WriteTreeFile(out_, "asked.txt", "old");
  // On a terminal the replace question waits for an answer: Ctrl-C arrives while it waits, so the moment is
  // certain. The run ends there, the summary still comes, and the status says it was stopped.
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TZ", "UTC", 1);
    ::execl(Cli().c_str(), Cli().c_str(), "--disk", disk_.c_str(), "recover", "--partition", "0", "--to", out_.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string output;
  bool interrupted = false;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
    if (!interrupted && output.find("[o] No to All ? ") != std::string::npos) {
      ::kill(child, SIGINT);
      interrupted = true;
    }
  }
  ::close(master);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(interrupted) << output;
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 130) << output;
  EXPECT_NE(output.find("Not replaced: 1"), std::string::npos) << output;
  EXPECT_NE(output.find("stopped by Ctrl-C"), std::string::npos) << output;
  EXPECT_EQ(Content(out_ + "/asked.txt"), "old");
}

}  // namespace
}  // namespace sm
