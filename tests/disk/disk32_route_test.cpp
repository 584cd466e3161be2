// Tests of the 95/98/Me reading route through our disk32.dll.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "disk/sector_reader.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "partition/disk_context.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm {
namespace {

using testing::TestEnvironment;

class Disk32RouteTest : public ::testing::Test {
 protected:
  void RegisterInstallFolder(const std::string& folder) {
    RegistryStore().WriteValue(kInstallKey, kInstallValue, folder);
  }
  std::unique_ptr<DiskContext> Open(size_t disk, ReadingRoute route = ReadingRoute::Disk32) {
    DiskOpening opening;
    opening.route = route;
    opening.faults = FaultsFromEnvironment();
    return OpenDiskContext(disk, opening);
  }
  TestEnvironment env_;
};

TEST_F(Disk32RouteTest, ReadsThroughTheLibraryAndPassesTheLow32BitsOfTheSector) {
  RegisterInstallFolder(testing::BuildDir() + "/install-folder");
  // A sparse disk just over 2 TiB: sector 5 and sector 2^32 + 5 hold different bytes.
  const uint64_t high = (uint64_t{1} << 32) + 5;
  std::string image = env_.File("big.img");
  testing::CreateSparseImage(image, (high + 16) * 512);
  testing::WriteBytesAt(image, 5 * 512, std::vector<uint8_t>(512, 0x11));
  testing::WriteBytesAt(image, high * 512, std::vector<uint8_t>(512, 0x22));
  env_.UseDisks({image});

  std::vector<uint8_t> buffer(512, 0);
  EXPECT_TRUE(Open(0)->reader().Read(high, 1, buffer.data()));
  EXPECT_EQ(buffer[0], 0x11);  // this route reaches only the first 2^32 sectors

  EXPECT_TRUE(Open(0, ReadingRoute::Device)->reader().Read(high, 1, buffer.data()));
  EXPECT_EQ(buffer[0], 0x22);
}

TEST_F(Disk32RouteTest, AppliesTheSamePolicyToFailedReads) {
  RegisterInstallFolder(testing::BuildDir() + "/install-folder");
  std::string image = env_.File("disk.img");
  testing::CreateSparseImage(image, 32 * 512);
  for (int s = 0; s < 32; ++s) testing::WriteBytesAt(image, s * 512, std::vector<uint8_t>(512, uint8_t(s + 1)));
  env_.UseDisks({env_.File("other.img"), image});  // disk 1 is BIOS drive 0x81
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "1:3", 1);
  testing::ScriptedBadSectorPrompt prompt({BadSectorAnswer::Retry});
  auto disk = Open(1);
  disk->policy().SetPrompt(&prompt);
  std::vector<uint8_t> buffer(4 * 512, 0xEE);
  EXPECT_FALSE(disk->reader().Read(1, 4, buffer.data()));
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[512], 3);
  EXPECT_EQ(buffer[1024], 0);
  EXPECT_EQ(buffer[1536], 5);
  EXPECT_EQ(disk->reader().SkippedSectors(), 1u);
}

// The library is looked for once, when the disk is opened; its absence is said by whoever opened the disk, and
// reads then read nothing and ask nothing.
TEST_F(Disk32RouteTest, AMissingLibraryOrExportIsKnownAtOpening) {
  const std::pair<std::string, RouteProblem> cases[] = {
      {env_.File("empty-install"), RouteProblem::LibraryMissing},
      {testing::BuildDir() + "/tests/library-without-export", RouteProblem::ExportMissing}};
  for (const auto& [folder, problem] : cases) {
    RegisterInstallFolder(folder);
    auto disk = Open(0);
    EXPECT_EQ(disk->routeProblem(), problem) << folder;
    testing::ScriptedBadSectorPrompt prompt;
    disk->policy().SetPrompt(&prompt);
    std::vector<uint8_t> buffer(512, 0xEE);
    EXPECT_TRUE(disk->reader().ReadRun(0, 1, buffer.data()).cannotOpen);
    EXPECT_EQ(prompt.asked, 0);
  }
}

// Disk 10 and above are BIOS drives 0x8A and above: the whole disk number, not its first digit.
TEST_F(Disk32RouteTest, DisksFromTenOnAreTheirOwnDrives) {
  RegisterInstallFolder(testing::BuildDir() + "/install-folder");
  std::vector<std::string> disks;
  for (int n = 0; n < 11; ++n) {
    disks.push_back(env_.File("d" + std::to_string(n) + ".img"));
    testing::CreateSparseImage(disks.back(), 8 * 512);
    testing::WriteBytesAt(disks.back(), 0, std::vector<uint8_t>(512, static_cast<uint8_t>(0x40 + n)));
  }
  env_.UseDisks(disks);
  std::vector<uint8_t> buffer(512, 0);
  EXPECT_TRUE(Open(10)->reader().Read(0, 1, buffer.data()));
  EXPECT_EQ(buffer[0], 0x4A);
}

}  // namespace
}  // namespace sm
