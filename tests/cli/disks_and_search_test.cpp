// End-to-end tests of salvagemeister-cli's disks command and the partition searches of the partitions command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"

namespace sm {
namespace {

using testing::RunCommand;

// The command-line program under the build directory; every test runs it as a separate process.
std::string Cli() { return testing::BuildDir() + "/src/cli/salvagemeister-cli"; }

class CliDisksTest : public ::testing::Test {
 protected:
  // A sparse file of `sizeBytes` in the test's own directory; unwritten sectors read as zeros.
  std::string Image(const std::string& name, uint64_t sizeBytes) {
    const std::string path = env_.File(name);
    testing::CreateSparseImage(path, sizeBytes);
    return path;
  }
  // An ext2 file system of two groups copied into `image` at `sector`.
  void PlaceExt2(const std::string& image, uint64_t sector, const std::string& uuid) {
    testing::ExtFsOptions options;
    // 16 MiB is 32768 sectors of 512 bytes, the Sectors and MB values the searches below expect
    // for each placed volume.
    options.sizeBytes = 16 << 20;
    options.extraArgs.push_back("-U " + uuid);
    const std::string fs = env_.File("fs-" + uuid + ".img");
    testing::MakeExtFileSystem(fs, options);
    // The file system is built in a file of its own and then copied in at `sector`, so the disk
    // image needs no partition table.
    testing::CopyIntoImage(image, sector, fs);
  }
  testing::TestEnvironment env_;
};

TEST_F(CliDisksTest, ListsEveryRouteFromTheSameStore) {
  const std::string a = Image("a.img", 64 << 20), b = Image("b.img", 16 << 20), c = Image("c.img", 8 << 20);
  const std::string disks = " --disk " + a + " --disk " + b + " --disk " + c;
  struct Case {
    const char* platform;
    std::string expected;
  };
  // Cylinders are the size over 255 × 63 × 512 bytes, rounded down: 64 MiB gives 8. nt5 reports
  // the whole 64 MB; nt6 and 9x report those cylinders' size, 8 × 8225280 bytes, rounded down to
  // 62 MB; 16 MiB gives 2 and 15, 8 MiB gives 1 and 7.
  const Case cases[] = {
      {"nt5",
       "Number\tLabel\tCylinders\tHeads\tSectorsPerTrack\tSizeMB\tModel\tMediaType\n"
       "0\tDisk0\t8\t255\t63\t64\tDisk image a.img\tDisk image file\n"
       "1\tDisk1\t2\t255\t63\t16\tDisk image b.img\tDisk image file\n"
       "2\tDisk2\t1\t255\t63\t8\tDisk image c.img\tDisk image file\n"},
      {"nt6",
       "Number\tLabel\tCylinders\tHeads\tSectorsPerTrack\tSizeMB\tModel\tMediaType\n"
       "0\tDisk0\t8\t255\t63\t62\t\t\n"
       "1\tDisk1\t2\t255\t63\t15\t\t\n"
       "2\tDisk2\t1\t255\t63\t7\t\t\n"},
      {"9x",
       "Number\tLabel\tCylinders\tHeads\tSectorsPerTrack\tSizeMB\tModel\tMediaType\n"
       "0\tDisk0\t8\t255\t63\t62\tUnknown\tUnknown\n"
       "1\tDisk1\t2\t255\t63\t15\tUnknown\tUnknown\n"
       "2\tDisk2\t1\t255\t63\t7\tUnknown\tUnknown\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The platform is chosen per run through the SALVAGEMEISTER_PLATFORM variable, with the same
    // three images each time.
    EXPECT_EQ(
        RunCommand("SALVAGEMEISTER_PLATFORM=" + std::string(c.platform) + " " + Cli() + disks + " disks --tsv", &out),
        0)
        << out;
    EXPECT_EQ(out, c.expected) << c.platform;
  }
  std::string out;
  // Without --tsv a disk is printed on one line with labelled fields.
  ASSERT_EQ(RunCommand(Cli() + " --disk " + b + " disks", &out), 0);
  EXPECT_EQ(out,
            "0  Disk0  cylinders 2  heads 255  sectors/track 63  16 MB  model 'Disk image b.img'  media 'Disk image "
            "file'\n");
}

TEST_F(CliDisksTest, SearchesFindWhatTheTablesNoLongerShow) {
  const std::string first = Image("first.img", 8 << 20);
  const std::string disk = Image("disk.img", 96 << 20);  // sector 0 all zeros
  // With sector 0 all zeros there are no tables, so either volume can be found only by a search.
  PlaceExt2(disk, 63, "11111111-1111-4111-8111-111111111111");
  PlaceExt2(disk, 100000, "22222222-2222-4222-8222-222222222222");
  const std::string args = Cli() + " --disk " + first + " --disk " + disk + " --disk-number 1 partitions --tsv";
  std::string out;
  // "more" is expected to report only the volume at sector 63; "whole" also finds the one at
  // sector 100000.
  EXPECT_EQ(RunCommand(args + " --search more", &out), 0) << out;
  EXPECT_EQ(out, "Index\tStart\tSectors\tMB\tFileSystem\tTable\tClipped\n0\t63\t32768\t16\text2\tfound by search\t\n");
  EXPECT_EQ(RunCommand(args + " --search whole", &out), 0) << out;
  EXPECT_EQ(out,
            "Index\tStart\tSectors\tMB\tFileSystem\tTable\tClipped\n0\t63\t32768\t16\text2\tfound by search\t\n"
            "1\t100000\t32768\t16\text2\tfound by search\t\n");
  // A table-only look at a disk with no tables still exits 0 and points the user to the searches.
  EXPECT_EQ(RunCommand(args, &out), 0) << out;
  EXPECT_NE(out.find("No linux partition found, use search more partitions or use advance mode"), std::string::npos);
  // An unknown search mode is a usage error, exit status 2.
  EXPECT_EQ(RunCommand(args + " --search everything", &out), 2) << out;
  EXPECT_NE(out.find("--search must be table, more or whole"), std::string::npos);
}

// What a search finds, the commands that read files can use: --search gives the index the same meaning as in
// "partitions --search", and --start names a volume by its first sector.
TEST_F(CliDisksTest, FilesAreReadFromWhatASearchFindsOrFromAStartSector) {
  const std::string first = Image("first.img", 8 << 20);
  const std::string disk = Image("disk.img", 96 << 20);  // sector 0 all zeros: no tables
  PlaceExt2(disk, 63, "44444444-4444-4444-8444-444444444444");
  PlaceExt2(disk, 100000, "55555555-5555-4555-8555-555555555555");
  const std::string args = Cli() + " --disk " + first + " --disk " + disk + " --disk-number 1 ";
  struct Case {
    std::string options;
    int status;
    std::string expected;
  };
  // Indexes are counted within whichever list --search names: the tables list none, "more" finds
  // one and "whole" two, so index 1 is the volume at 100000 only with "whole". Sector 64 holds no
  // superblock, and options that contradict each other exit 2.
  const Case cases[] = {
      {"ls --partition 0", 1, "no partition 0 (the tables list 0)"},
      {"ls --partition 1 --search whole --tsv", 0, "lost+found\tFolder"},
      {"ls --partition 0 --search more --tsv", 0, "lost+found\tFolder"},
      {"ls --partition 1 --search more", 1, "no partition 1 (the search found 1)"},
      {"ls --start 100000 --tsv", 0, "lost+found\tFolder"},
      {"ls --start 63 --sectors 32768 --tsv", 0, "lost+found\tFolder"},
      {"tree --start 100000", 0, ""},
      {"ls --start 64", 1, "No valid superblock found"},
      {"ls --start 999999999", 1, "past the end of the disk"},
      {"ls --start 63 --partition 0", 2, "--start replaces --partition"},
      {"ls --partition 0 --sectors 5", 2, "--sectors goes with --start"},
      {"ls --partition 0 --search everything", 2, "--search must be table, more or whole"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunCommand(args + c.options, &out), c.status) << c.options << "\n" << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.options << "\n" << out;
  }
  // The state of an analysis chosen by --start is saved with that partition and loads again.
  std::string out;
  // The state is written for the volume --start chose and must list the same folder when loaded
  // without --start.
  ASSERT_EQ(RunCommand(args + "ls --start 100000 --save-state " + env_.File("s.sav"), &out), 0) << out;
  EXPECT_EQ(RunCommand(args + "ls --state " + env_.File("s.sav") + " --tsv", &out), 0) << out;
  EXPECT_NE(out.find("lost+found\tFolder"), std::string::npos) << out;
}

TEST_F(CliDisksTest, CtrlCStopsTheWholeDiskSearchWithWhatWasFound) {
  // Large enough that the search is still running when the signal comes; sparse, so it costs no space.
  const std::string disk = Image("big.img", uint64_t{64} << 30);
  PlaceExt2(disk, 63, "33333333-3333-4333-8333-333333333333");
  // The second volume sits 40000 sectors before the end, so only a search that ran to nearly the
  // end could report it.
  PlaceExt2(disk, (uint64_t{64} << 30) / 512 - 40000, "44444444-4444-4444-8444-444444444444");
  const std::string script = Cli() + " --quiet --disk " + disk + " partitions --search whole > " + env_.File("out") +
                             " 2> " + env_.File("err") + " & pid=$!; sleep 2; kill -INT $pid; wait $pid; echo $?";
  std::string status, out, err;
  RunCommand(script, &status);
  RunCommand("cat " + env_.File("out"), &out);
  RunCommand("cat " + env_.File("err"), &err);
  // 130 is 128 plus SIGINT's number 2, the conventional status for a run ended by Ctrl-C.
  EXPECT_EQ(status, "130\n") << err;
  // Only the volume near the start, found before the interrupt, is printed on standard output.
  EXPECT_EQ(out, "0  start 63  sectors 32768  16 MB  ext2, found by search\n");
  EXPECT_NE(err.find("search stopped"), std::string::npos) << err;
}

}  // namespace
}  // namespace sm
