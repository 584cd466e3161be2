// Tests of the disk list, the injected faults, the geometry query, the folders and running programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/disk_device.h"
#include "platform/disk_list.h"
#include "platform/fault_injection.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm {
namespace {

TEST(DiskListTest, CommandLineThenEnvironmentThenWholeDiskDevices) {
  testing::TestEnvironment env;
  ::setenv("SALVAGEMEISTER_DISKS", "/a.img::/b.img", 1);
  EXPECT_EQ(DiskList(), (std::vector<std::string>{"/a.img", "/b.img"}));
  // A list set from the command line wins over the environment variable.
  SetDiskListOverride({"/c.img"});
  EXPECT_EQ(DiskList(), (std::vector<std::string>{"/c.img"}));
  EXPECT_EQ(DiskPath(0), "/c.img");
  // An index past the end of the list gives an empty path, not an error.
  EXPECT_EQ(DiskPath(1), "");
}

TEST(DiskListTest, ScanKeepsWholeDisksInKernelOrder) {
  testing::TempDir sys;
  for (const char* name : {"sdb", "loop0", "sda", "sdaa", "nvme0n1", "nvme0n1p1", "dm-0", "md0", "sr0", "ram0", "zram0",
                           "mmcblk0", "mmcblk0p1", "vda", "hda", "xvda", "sda1"})
    std::filesystem::create_directories(sys.File(name));
  // Loop, device-mapper, md, optical, ram and zram devices are dropped, along with every
  // partition. Among the sd names, sdaa sorts after sdb, as the kernel assigns them.
  EXPECT_EQ(ScanWholeDiskDevices(sys.path(), "/dev"),
            (std::vector<std::string>{"/dev/hda", "/dev/mmcblk0", "/dev/nvme0n1", "/dev/sda", "/dev/sdb", "/dev/sdaa",
                                      "/dev/vda", "/dev/xvda"}));
}

TEST(FaultSpecTest, ParsesRangesPerDisk) {
  // Items are split on commas and semicolons, and a space after a separator is accepted. Without a
  // prefix a range belongs to disk 0, while "1:" puts its range on disk 1.
  auto ranges = ParseFaultSpec("100-107,2000; 1:5-9");
  ASSERT_TRUE(ranges);
  ASSERT_EQ(ranges->size(), 3u);
  EXPECT_EQ((*ranges)[0].disk, 0u);
  EXPECT_EQ((*ranges)[0].first, 100u);
  EXPECT_EQ((*ranges)[0].last, 107u);
  EXPECT_EQ((*ranges)[2].disk, 1u);
  // Rejected: reversed bounds, a non-number, a disk with no range, an open-ended range, a missing
  // lower bound and a non-numeric disk.
  for (const char* bad : {"10-5", "x", "1:", "1:2-", "-3", "a:1"}) {
    std::string error;
    EXPECT_FALSE(ParseFaultSpec(bad, &error)) << bad;
  }
  ::setenv(kFaultSpecVariable, "100-107,2000;1:5", 1);
  const std::vector<FaultRange> faults = FaultsFromEnvironment();
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].disk, 0u);
  EXPECT_EQ(faults[0].first, 100u);
  EXPECT_EQ(faults[0].last, 107u);
  EXPECT_EQ(faults[1].first, 2000u);
  EXPECT_EQ(faults[2].disk, 1u);
  EXPECT_EQ(faults[2].first, 5u);
  ::setenv(kFaultSpecVariable, "1-", 1);
  // A variable that does not parse yields no ranges at all.
  EXPECT_TRUE(FaultsFromEnvironment().empty());
}

TEST(DiskGeometryTest, ImageFilesUse255HeadsOf63Sectors) {
  testing::TestEnvironment env;
  // 30401 cylinders of 255 × 63 sectors of 512 bytes, plus 4096 bytes that do not fill another
  // cylinder, so the cylinder count rounds down to 30401.
  const uint64_t size = uint64_t{30401} * 255 * 63 * 512 + 4096;
  testing::CreateSparseImage(env.File("disk.img"), size);
  auto geometry = QueryDiskGeometry(env.File("disk.img"));
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->heads, 255u);
  EXPECT_EQ(geometry->sectorsPerTrack, 63u);
  EXPECT_EQ(geometry->cylinders, 30401u);
  EXPECT_EQ(geometry->sizeBytes, size);  // the true size, not the cylinder product
  EXPECT_EQ(QueryDiskGeometry(env.File("missing.img")), std::nullopt);
  auto identity = QueryDiskIdentity(env.File("disk.img"));
  // An image file has no device identity, so the model is built from the file name.
  EXPECT_EQ(identity.model, "Disk image disk.img");
  EXPECT_EQ(identity.mediaType, "Disk image file");
}

TEST(FoldersTest, DriveCAndTemporaryFolderAndInstallFolder) {
  testing::TestEnvironment env;
  EXPECT_EQ(DriveCRoot(), env.File("C"));
  // The drive letter matches in either case, and backslashes become slashes under the C folder of
  // the test environment.
  EXPECT_EQ(DriveCPath("C:\\drvn1"), env.File("C") + "/drvn1");
  EXPECT_EQ(DriveCPath("c:\\a\\TreeStructView.txt"), env.File("C") + "/a/TreeStructView.txt");
  EXPECT_EQ(TempFolder(), env.File("tmp"));
  EXPECT_EQ(InstallFolder(), std::nullopt);
  // The install folder comes from this registry value, and there is none before it is written.
  RegistryStore().WriteValue(kInstallKey, kInstallValue, "/opt/salvage");
  EXPECT_EQ(InstallFolder(), "/opt/salvage");
  // The slashes on either side of the join are not doubled.
  EXPECT_EQ(JoinPath("/opt/salvage/", "/Geometry.exe"), "/opt/salvage/Geometry.exe");
}

// An installed program finds lib/salvagemeister beside its bin folder, through symlinks to the executable too
// (the caller reads /proc/self/exe, which the kernel resolves), and only when the folder is there.
TEST(FoldersTest, TheInstallFolderBesideTheProgramIsItsPrefixLibFolder) {
  testing::TestEnvironment env;
  const std::string prefix = env.File("usr");
  std::filesystem::create_directories(prefix + "/bin");
  // The lib/salvagemeister folder does not exist yet, so nothing is returned.
  EXPECT_EQ(InstallFolderBeside(prefix + "/bin/salvagemeister"), std::nullopt);
  std::filesystem::create_directories(prefix + "/lib/salvagemeister");
  EXPECT_EQ(InstallFolderBeside(prefix + "/bin/salvagemeister"), prefix + "/lib/salvagemeister");
  // Any program name in the bin folder leads to the same folder.
  EXPECT_EQ(InstallFolderBeside(prefix + "/bin/salvagemeister-cli"), prefix + "/lib/salvagemeister");
  EXPECT_EQ(InstallFolderBeside(prefix + "/salvagemeister"), std::nullopt);  // not in a bin folder of the prefix
  std::filesystem::create_directories(env.File("other/bin"));
  std::filesystem::create_directories(env.File("other/lib"));
  std::ofstream(env.File("other/lib/salvagemeister")) << "a file, not a folder";
  // A plain file in that place is not taken for the folder.
  EXPECT_EQ(InstallFolderBeside(env.File("other/bin/salvagemeister")), std::nullopt);
  // The test program itself is not installed: with nothing registered there is no install folder.
  EXPECT_EQ(InstallFolder(), std::nullopt);
}

TEST(FoldersTest, TheUserStateFolderFollowsXdgStateHomeElseHome) {
  testing::TestEnvironment env;
  // XDG_STATE_HOME, which the test environment sets to its state folder, is used first, and the
  // call creates the folder.
  EXPECT_EQ(UserStateFolder(), env.File("state") + "/salvagemeister");
  EXPECT_TRUE(std::filesystem::is_directory(env.File("state") + "/salvagemeister"));
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", env.File("home").c_str(), 1);
  // Without XDG_STATE_HOME the folder falls back to .local/state under HOME.
  EXPECT_EQ(UserStateFolder(), env.File("home") + "/.local/state/salvagemeister");
  EXPECT_TRUE(std::filesystem::is_directory(env.File("home") + "/.local/state/salvagemeister"));
}

TEST(ProcessTest, ReturnsTheExitStatusOrMinusOne) {
  EXPECT_EQ(RunProgramAndWait("/bin/sh", {"-c", "exit 7"}), 7);
  // The variable is not set yet, so test exits with 1.
  EXPECT_EQ(RunProgramAndWait("/bin/sh", {"-c", "test \"$SALVAGEMEISTER_X\" = inherited"}), 1);
  ::setenv("SALVAGEMEISTER_X", "inherited", 1);
  // The variable was set between the two runs and still reaches the child, so each child gets the
  // environment as it is at the call.
  EXPECT_EQ(RunProgramAndWait("/bin/sh", {"-c", "test \"$SALVAGEMEISTER_X\" = inherited"}), 0);
  // A program that cannot be started gives -1.
  EXPECT_EQ(RunProgramAndWait("/nonexistent/program", {""}), -1);
}

}  // namespace
}  // namespace sm
