// A damaged superblock that claims billions of groups must not keep the opening busy: descriptor copies are
// only looked for inside the partition.
#include <gtest/gtest.h>

#include <chrono>

#include "ext2/volume_open.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

TEST(VolumeBoundsTest, ASuperblockClaimingBillionsOfGroupsEndsAtThePartitionEnd) {
  testing::TestEnvironment env;
  testing::RecordingPresenter presenter;
  const std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, 1 << 20);
  std::vector<uint8_t> sb(512, 0);
  storeLe32(sb, 0, 0xFFFFFFFF);  // s_inodes_count
  storeLe32(sb, 4, 1024);        // s_blocks_count
  storeLe32(sb, 24, 0);          // 1 KiB blocks
  storeLe32(sb, 32, 8);          // s_blocks_per_group
  storeLe32(sb, 40, 1);          // s_inodes_per_group: 4,294,967,295 groups
  sb[56] = 0x53;
  sb[57] = 0xEF;
  testing::WriteBytesAt(image, 1024, sb);
  env.UseDisks({image});

  OpenVolume volume;
  AnalysisObserver quiet;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenExt2Volume(volume, sm::testing::TestReader(0), 0, 2048, quiet).result, OpenResult::NoDescriptors);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_TRUE(volume.inodeTables.empty());
}

}  // namespace
}  // namespace sm::ext2
