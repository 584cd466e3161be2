// A damaged superblock that claims billions of groups must not keep the opening busy: descriptor copies are
// only looked for inside the partition.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ext2/volume_open.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// The read calls this process has made so far (the kernel's count in /proc/self/io), so that a test can bound
// the reads of a step by what its input justifies.
uint64_t ReadCallsSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value)
    if (name == "syscr:") return value;
  ADD_FAILURE() << "/proc/self/io has no syscr line";
  return 0;
}

TEST(VolumeBoundsTest, ASuperblockClaimingBillionsOfGroupsEndsAtThePartitionEnd) {
  testing::TestEnvironment env;
  testing::RecordingPresenter presenter;
  const std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, 1 << 20);
  std::vector<uint8_t> sb(512, 0);
  storeLe32(sb, 0, 536870912);   // s_inodes_count: one per group, as the block count asks
  storeLe32(sb, 4, 0xFFFFFFFF);  // s_blocks_count
  storeLe32(sb, 24, 0);          // 1 KiB blocks
  storeLe32(sb, 32, 8);          // s_blocks_per_group
  storeLe32(sb, 40, 1);          // s_inodes_per_group: 536,870,912 groups
  sb[56] = 0x53;
  sb[57] = 0xEF;
  testing::WriteBytesAt(image, 1024, sb);
  env.UseDisks({image});

  OpenVolume volume;
  AnalysisObserver quiet;
  const uint64_t readsBefore = ReadCallsSoFar();
  EXPECT_EQ(OpenExt2Volume(volume, sm::testing::TestReader(0), 0, 2048, quiet).result, OpenResult::NoDescriptors);
  // The 2048-sector partition holds 128 groups of 16 sectors, so at most 128 descriptor copies are looked at,
  // one read each, besides a few for the superblock. Billions of groups would mean billions of reads.
  EXPECT_LT(ReadCallsSoFar() - readsBefore, 1000u);
  EXPECT_TRUE(volume.inodeTables.empty());
}

}  // namespace
}  // namespace sm::ext2
