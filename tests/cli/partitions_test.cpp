// End-to-end tests of salvagemeister-cli's shared options and the partitions command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

using testing::RunCommand;

std::string Cli() { return testing::BuildDir() + "/src/cli/salvagemeister-cli"; }

// The stamp the image is compared by before and after the runs: a change of content or of
// modification time makes two stamps differ.
struct FileStamp {
  std::string sha256;
  int64_t mtimeNs;
  bool operator==(const FileStamp&) const = default;
};

// The modification time is folded into nanoseconds: 2 s and 5 ns give 2000000005.
FileStamp Stamp(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {testing::FileSha256(path), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

class CliPartitionsTest : public ::testing::Test {
 protected:
  // A 32 MiB disk with four MBR entries: Linux at 2048 for 20480 sectors, swap at 22528, and an
  // extended one at 30000. The second table, in sector 30000, holds one logical entry at 63
  // relative to the extended start, so its absolute start is 30063.
  void SetUp() override {
    image_ = env_.File("disk.img");
    testing::CreateSparseImage(image_, 32 << 20);
    testing::WriteTableSector(image_, 0, {{0x83, 2048, 20480}, {0x82, 22528, 100}, {0x05, 30000, 30000}});
    testing::WriteTableSector(image_, 30000, {{0x83, 63, 4096}});
  }
  testing::TestEnvironment env_;
  std::string image_;
};

// Only the two 0x83 entries are expected: swap and the extended container get no line. 20480
// sectors of 512 bytes give 10 MB, and 4096 give 2 MB. The second run also shows the options may
// follow the command.
TEST_F(CliPartitionsTest, PrintsOneLinePerPartitionAndTsvWithItsHeader) {
  std::string out;
  ASSERT_EQ(RunCommand(Cli() + " --disk " + image_ + " partitions", &out), 0) << out;
  EXPECT_EQ(
      out, "0  start 2048  sectors 20480  10 MB  unknown, MBR\n1  start 30063  sectors 4096  2 MB  unknown, logical\n");
  ASSERT_EQ(RunCommand(Cli() + " partitions --tsv --disk " + image_, &out), 0) << out;
  EXPECT_EQ(out,
            "Index\tStart\tSectors\tMB\tFileSystem\tTable\tClipped\n0\t2048\t20480\t10\tunknown\tMBR\t\n"
            "1\t30063\t4096\t2\tunknown\tlogical\t\n");
}

// A GPT disk made by sfdisk: an ext2 partition at 2048 and an ext4-featured one at 20480.
class CliGptTest : public ::testing::Test {
 protected:
  // sfdisk is looked for in the sbin folders too, since they are often missing from a user's PATH.
  // Each file system image is copied in at its partition's start sector.
  void SetUp() override {
    image_ = env_.File("gpt.img");
    testing::CreateSparseImage(image_, 48 << 20);
    const std::string script = env_.File("script");
    RunCommand(
        "printf 'label: gpt\\nstart=2048, size=16384, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\\n"
        "start=20480, size=16384, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n' > " +
        script);
    ASSERT_EQ(RunCommand("PATH=/usr/sbin:/sbin:$PATH sfdisk -q " + image_ + " < " + script), 0);
    const std::string tree = env_.File("tree");
    testing::WriteTreeFile(tree, "hello.txt", "hello from GPT");
    testing::ExtFsOptions ext2;
    ext2.sizeBytes = 8 << 20;
    ext2.sourceDir = tree;
    testing::MakeExtFileSystem(env_.File("a.img"), ext2);
    testing::CopyIntoImage(image_, 2048, env_.File("a.img"));
    // The second file system is asked for as ext3 but with extents and flex_bg; the expected list
    // calls it ext4.
    testing::ExtFsOptions ext4 = ext2;
    ext4.sourceDir.clear();
    ext4.fsType = "ext3";
    ext4.extraArgs = {"-O extent,flex_bg"};
    testing::MakeExtFileSystem(env_.File("b.img"), ext4);
    testing::CopyIntoImage(image_, 20480, env_.File("b.img"));
  }
  testing::TestEnvironment env_;
  std::string image_;
};

// The disk has 48 MiB / 512 = 98304 sectors, so its last LBA, which holds the backup header, is
// 98303.
TEST_F(CliGptTest, ListsGptPartitionsWithTheirLabelsAndSaysWhichHeaderWasUsed) {
  const std::string expected =
      "0  start 2048  sectors 16384  8 MB  ext2, GPT\n1  start 20480  sectors 16384  8 MB  ext4, GPT\n";
  std::string out;
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions 2>/dev/null)", &out), 0) << out;
  EXPECT_EQ(out, expected);
  // The redirections, in this order, send stderr into the captured output and throw stdout away,
  // so only the note on which table header was read is checked.
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions 2>&1 >/dev/null)", &out), 0) << out;
  EXPECT_NE(out.find("GPT, primary header at LBA 1"), std::string::npos) << out;

  // The primary header zeroed: the same list, from the backup at the last LBA.
  testing::WriteBytesAt(image_, 512, std::vector<uint8_t>(512, 0));
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions 2>/dev/null)", &out), 0) << out;
  EXPECT_EQ(out, expected);
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions 2>&1 >/dev/null)", &out), 0) << out;
  EXPECT_NE(out.find("GPT, backup header at LBA 98303 (the primary header is damaged: no GPT signature)"),
            std::string::npos)
      << out;

  // ls reads the GPT partition too.
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " ls --partition 0 --tsv 2>/dev/null)", &out), 0) << out;
  EXPECT_NE(out.find("hello.txt"), std::string::npos) << out;

  // Both copies gone: the search on 1 MiB boundaries finds them, and stderr says why.
  testing::WriteBytesAt(image_, (uint64_t{48} << 20) - 512, std::vector<uint8_t>(512, 0));
  // Both partitions start on 1 MiB multiples (2048 and 20480 sectors), so the superblock search
  // still finds both; only the Table column changes.
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions --tsv 2>/dev/null)", &out), 0) << out;
  EXPECT_EQ(out,
            "Index\tStart\tSectors\tMB\tFileSystem\tTable\tClipped\n0\t2048\t16384\t8\text2\tfound by search\t\n"
            "1\t20480\t16384\t8\text4\tfound by search\t\n");
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions 2>&1 >/dev/null)", &out), 0) << out;
  EXPECT_NE(out.find("Protective MBR in sector 0 but no GPT header was found"), std::string::npos) << out;
  EXPECT_NE(out.find("Partitions found by their superblocks on 1 MiB boundaries: 2"), std::string::npos) << out;
}

TEST_F(CliPartitionsTest, APartitionPastTheDiskEndIsClippedAndMarked) {
  // 0xFFFFF000 is 4294963200 sectors. The disk has 65536, so the entry is cut to 65536 - 2048 =
  // 63488 sectors, 31 MB. The Clipped column keeps the count the table gave, and the rewritten
  // sector 0 leaves this as the only partition.
  testing::WriteTableSector(image_, 0, {{0x83, 2048, 0xFFFFF000u}});
  std::string out;
  ASSERT_EQ(RunCommand("(" + Cli() + " --disk " + image_ + " partitions --tsv 2>/dev/null)", &out), 0) << out;
  EXPECT_EQ(out,
            "Index\tStart\tSectors\tMB\tFileSystem\tTable\tClipped\n0\t2048\t63488\t31\tunknown\tMBR\t4294963200\n");
  ASSERT_EQ(RunCommand(Cli() + " --disk " + image_ + " partitions", &out), 0) << out;
  EXPECT_NE(out.find("0  start 2048  sectors 63488  31 MB  unknown, MBR, clipped at the end of the disk (the table "
                     "gives 4294963200 sectors)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("1 partition(s) run past the end of the disk and were clipped to it"), std::string::npos) << out;
}

// Argument and usage mistakes end with status 2, a disk that cannot be opened or has no such disk
// number with 1, and --help with 0; each case must also print its text.
TEST_F(CliPartitionsTest, ExitStatusesAndMessages) {
  struct Case {
    std::string args;
    int status;
    std::string expectedText;
  };
  const Case cases[] = {
      {"--disk " + env_.File("missing.img") + " partitions", 1, "cannot open disk"},
      {"--disk-number 3 --disk " + image_ + " partitions", 1, "has no disk 3"},
      {"--disk " + image_, 2, "no command given"},
      {"--disk " + image_ + " frobnicate", 2, "unknown command 'frobnicate'"},
      {"--disk " + image_ + " partitions --bogus", 2, "unknown option '--bogus'"},
      {"--disk", 2, "--disk needs a value"},
      {"--fail-sectors 9-1 --disk " + image_ + " partitions", 2, "--fail-sectors"},
      {"--help", 0, "--disk PATH"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Each run gets SALVAGEMEISTER_DISKS set to empty in its environment.
    EXPECT_EQ(RunCommand("SALVAGEMEISTER_DISKS= " + Cli() + " " + c.args, &out), c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.expectedText), std::string::npos) << c.args << "\n" << out;
  }
}

// A disk the user may not open is refused with what to do about it. Root passes any file mode, so as root the
// program is run as the user nobody, for whom the test's private folder is closed.
TEST_F(CliPartitionsTest, ADiskTheUserMayNotReadIsRefusedWithWhatToDo) {
  // As root the run is prefixed with setpriv to uid and gid 65534 with no groups. If that user
  // cannot even run --help, the test is skipped rather than failed. Otherwise the image's mode is
  // set to 0.
  std::string asUser;
  if (::geteuid() == 0) {
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::string out;
    if (RunCommand(asUser + Cli() + " --help", &out) != 0)
      GTEST_SKIP() << "the user nobody cannot run the program in this build tree: " << out;
  } else {
    ::chmod(image_.c_str(), 0);
  }
  std::string out;
  EXPECT_EQ(RunCommand("SALVAGEMEISTER_DISKS= " + asUser + Cli() + " --disk " + image_ + " partitions", &out), 1);
  // The whole output must be this one line, with the path quoted as given.
  EXPECT_EQ(out, "salvagemeister-cli: cannot open disk '" + image_ +
                     "': permission denied: run it with sudo or as a member of the disk group\n");
}

TEST_F(CliPartitionsTest, NoLinuxPartitionIsSaid) {
  // Sector 0 is rewritten with a single entry of type 0x07, leaving no Linux partition; the run
  // still exits 0.
  testing::WriteTableSector(image_, 0, {{0x07, 2048, 20480}});
  std::string out;
  EXPECT_EQ(RunCommand(Cli() + " --disk " + image_ + " partitions", &out), 0);
  EXPECT_NE(out.find("No linux partition found, use search more partitions or use advance mode"), std::string::npos);
}

TEST_F(CliPartitionsTest, InjectedBadSectorsAreRetriedUnattendedAndTheImageIsNeverModified) {
  FileStamp before = Stamp(image_);
  std::string out;
  // Sector 30000 holds the extended table, so the logical partition at 30063 must not appear. With
  // stdin on /dev/null there is no one to ask, and the bad sector is handled unattended.
  ASSERT_EQ(RunCommand(Cli() + " --disk " + image_ + " --fail-sectors 30000 partitions </dev/null", &out), 0);
  EXPECT_NE(out.find("Bad Sector Encountered"), std::string::npos) << out;
  EXPECT_EQ(out.find("30063"), std::string::npos);  // the unreadable record contributes nothing
  // The exit status of these runs is not checked; they only exercise reading paths before the
  // stamp is compared.
  for (const char* args : {" partitions", " partitions --tsv", " --on-bad-sector skip-all partitions", " --help"})
    RunCommand(Cli() + " --disk " + image_ + args, &out);
  EXPECT_EQ(Stamp(image_), before);
}

}  // namespace
}  // namespace sm
