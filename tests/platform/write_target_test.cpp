// Tests of the guards on what the program writes: state files never onto a disk being read or into a device, and
// recovery destinations recognised when they lie on the disk being read.
#include "platform/write_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures/fixture_env.h"

namespace sm {
namespace {

namespace fs = std::filesystem;

TEST(WriteTargetTest, DisksDevicesAndFoldersAreRefusedNewAndPlainFilesAllowed) {
  testing::TestEnvironment env;
  const std::string disk = env.File("disk.img");
  std::ofstream(disk) << "disk";
  fs::create_hard_link(disk, env.File("hard.img"));
  fs::create_symlink(disk, env.File("link"));
  std::ofstream(env.File("other.sav")) << "x";
  ASSERT_EQ(::mkfifo(env.File("fifo").c_str(), 0600), 0);
  const std::vector<std::string> disks = {"/no/such/disk", disk};
  const std::vector<std::pair<std::string, WriteTargetRefusal>> cases = {
      {disk, WriteTargetRefusal::IsADisk},
      {env.File("hard.img"), WriteTargetRefusal::IsADisk},
      {env.File("link"), WriteTargetRefusal::IsADisk},
      {env.File("fifo"), WriteTargetRefusal::NotARegularFile},
      {env.root(), WriteTargetRefusal::NotARegularFile},
      {"/dev/null", WriteTargetRefusal::NotARegularFile},
      {env.File("other.sav"), WriteTargetRefusal::None},
      {env.File("new.sav"), WriteTargetRefusal::None},
  };
  for (const auto& [path, refusal] : cases) EXPECT_EQ(CheckWriteTarget(path, disks), refusal) << path;

  const int fd = ::open(env.File("hard.img").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(CheckOpenWriteTarget(fd, disks), WriteTargetRefusal::IsADisk);
  ::close(fd);
}

// A fake /sys: disk 8:0 with partition 8:1 below it, and 8:16 another disk.
std::string FakeSys(testing::TestEnvironment& env) {
  const std::string sys = env.File("sys");
  const std::string devices = sys + "/devices/pci0/host0/block";
  fs::create_directories(devices + "/sda/sda1");
  fs::create_directories(devices + "/sdb");
  std::ofstream(devices + "/sda/dev") << "8:0\n";
  std::ofstream(devices + "/sda/sda1/dev") << "8:1\n";
  std::ofstream(devices + "/sda/sda1/partition") << "1\n";
  std::ofstream(devices + "/sdb/dev") << "8:16\n";
  fs::create_directories(sys + "/dev/block");
  fs::create_directory_symlink("../../devices/pci0/host0/block/sda", sys + "/dev/block/8:0");
  fs::create_directory_symlink("../../devices/pci0/host0/block/sda/sda1", sys + "/dev/block/8:1");
  fs::create_directory_symlink("../../devices/pci0/host0/block/sdb", sys + "/dev/block/8:16");
  return sys;
}

TEST(WriteTargetTest, APartitionBelongsToItsWholeDisk) {
  testing::TestEnvironment env;
  const std::string sys = FakeSys(env);
  EXPECT_EQ(WholeDiskOf(makedev(8, 1), sys), makedev(8, 0));
  EXPECT_EQ(WholeDiskOf(makedev(8, 0), sys), makedev(8, 0));
  EXPECT_EQ(WholeDiskOf(makedev(8, 16), sys), makedev(8, 16));
  EXPECT_EQ(WholeDiskOf(makedev(0, 45), sys), makedev(0, 45)) << "unknown to sysfs: the device itself";
}

TEST(WriteTargetTest, ADestinationOnTheDiskBeingReadIsFound) {
  testing::TestEnvironment env;
  struct stat here {};
  ASSERT_EQ(::stat(env.root().c_str(), &here), 0);
  // A block device node standing for the file system the tests write on.
  const std::string node = env.File("this-disk");
  if (::mknod(node.c_str(), S_IFBLK | 0600, here.st_dev) != 0) GTEST_SKIP() << "cannot make device nodes here";
  const std::string other = env.File("other-disk");
  ASSERT_EQ(::mknod(other.c_str(), S_IFBLK | 0600, makedev(major(here.st_dev), minor(here.st_dev) + 1)), 0);
  std::ofstream(env.File("image.img")) << "an image";

  const std::string destination = env.File("not/made/yet");
  EXPECT_EQ(DiskHoldingFolder(destination, {other, node}), node) << "judged by the nearest existing folder";
  EXPECT_EQ(DiskHoldingFolder(destination, {other, env.File("image.img")}), std::nullopt)
      << "writing beside an image never changes it";

  // Through a partition: the folder's device is 8:1 in the fake /sys, the disk being read is its whole disk 8:0.
  const std::string sys = FakeSys(env);
  const std::string wholeDisk = env.File("sda");
  ASSERT_EQ(::mknod(wholeDisk.c_str(), S_IFBLK | 0600, makedev(8, 0)), 0);
  // The fake /sys names the tests' own file-system device as partition 1 of sda.
  const std::string link =
      sys + "/dev/block/" + std::to_string(major(here.st_dev)) + ":" + std::to_string(minor(here.st_dev));
  fs::create_directory_symlink("../../devices/pci0/host0/block/sda/sda1", link);
  EXPECT_EQ(DiskHoldingFolder(destination, {wholeDisk}, sys), wholeDisk);
  EXPECT_EQ(DiskHoldingFolder(destination, {wholeDisk}), std::nullopt) << "the real /sys knows no such partition";
}

}  // namespace
}  // namespace sm
