// Tests of the 95/98/Me reading route through our disk32.dll.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "disk/sector_reader.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm {
namespace {

using testing::TestEnvironment;

class Disk32RouteTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatformFamily('F'); }
  void RegisterInstallFolder(const std::string& folder) {
    RegistryStore().WriteValue(kInstallKey, kInstallValue, folder);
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
  EXPECT_TRUE(ReadSectors(DevicePathTable[0], high, 1, buffer.data()));
  EXPECT_EQ(buffer[0], 0x11);  // this route reaches only the first 2^32 sectors

  SetPlatformFamily('N');
  EXPECT_TRUE(ReadSectors(DevicePathTable[0], high, 1, buffer.data()));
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
  std::vector<uint8_t> buffer(4 * 512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[1], 1, 4, buffer.data()));
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[512], 3);
  EXPECT_EQ(buffer[1024], 0xEE);
  EXPECT_EQ(buffer[1536], 5);
}

TEST_F(Disk32RouteTest, AMissingLibraryIsReportedAtEveryRead) {
  RegisterInstallFolder(env_.File("empty-install"));
  testing::RecordingPresenter presenter;
  std::vector<uint8_t> buffer(512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 0, 1, buffer.data()));
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 0, 1, buffer.data()));
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_EQ(presenter.shown[0].text, "disk32.dll not found");
  EXPECT_EQ(presenter.shown[0].caption, kAppTitle);
  EXPECT_EQ(presenter.shown[0].icon, MessageIcon::Error);
}

TEST_F(Disk32RouteTest, ALibraryWithoutTheExportIsReported) {
  RegisterInstallFolder(testing::BuildDir() + "/tests/library-without-export");
  testing::RecordingPresenter presenter;
  std::vector<uint8_t> buffer(512, 0xEE);
  EXPECT_FALSE(ReadSectors(DevicePathTable[0], 0, 1, buffer.data()));
  EXPECT_EQ(presenter.Texts(), std::vector<std::string>{"Readdisk32 function not found"});
  EXPECT_EQ(buffer[0], 0xEE);
}

}  // namespace
}  // namespace sm
