// Tests of the GPT reading: header checks on hand-made headers, and tables made by sfdisk, damaged with care.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "fixtures/test_disks.h"
#include "partition/gpt_header.h"
#include "partition/partition_table_walk.h"
#include "platform/byte_order.h"

namespace sm {
namespace {

// Compares the built-in type constants byte for byte with what sfdisk writes at entry offset 0. It
// also checks that malformed text gives an empty Guid{} instead of a partly filled one. In the
// second string only the final character is not a hex digit, so text that is well formed up to its
// last character is still refused.
TEST(GuidTests, LinuxTypeIsMixedEndianOnDisk) {
  // The bytes sfdisk writes at entry offset 0 for the Linux file system type.
  const Guid expected = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                         0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};
  EXPECT_EQ(kLinuxFileSystemGuid, expected);
  EXPECT_EQ(kBasicDataGuid[0], 0xA2);
  EXPECT_EQ(kBasicDataGuid[3], 0xEB);
  EXPECT_EQ(GuidFromText("not a guid"), Guid{});
  EXPECT_EQ(GuidFromText("0FC63DAF-8483-4772-8E79-3D69D8477DEX"), Guid{});
}

// Standard zlib CRC-32 from seed 0 over the first `length` bytes. The buffer is handed to zlib
// directly, so `length` must not exceed bytes.size().
uint32_t Crc(const std::vector<uint8_t>& bytes, size_t length) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(length)));
}

// A sound primary header of a 1 MiB disk (2048 LBAs): 128 entries of 128 bytes at LBA 2.
std::vector<uint8_t> SoundHeader() {
  // The layout is consistent: 128 entries × 128 bytes is 16384 bytes, which is 32 sectors at LBAs
  // 2..33, so the first usable LBA is 34. The backup array takes 2015..2046 before the backup
  // header at 2047, so the last usable LBA is 2014.
  std::vector<uint8_t> h(512, 0);
  const char sig[] = "EFI PART";
  std::copy(sig, sig + 8, h.begin());
  storeLe32(h, 0x08, 0x00010000);
  // Seal reads this header size as the length the CRC covers, so only bytes 0..91 are sealed.
  storeLe32(h, 0x0C, 92);
  storeLe64(h, 0x18, 1);
  storeLe64(h, 0x20, 2047);
  storeLe64(h, 0x28, 34);
  storeLe64(h, 0x30, 2014);
  storeLe64(h, 0x48, 2);
  storeLe32(h, 0x50, 128);
  storeLe32(h, 0x54, 128);
  return h;
}

// The CRC field at 0x10 must be zero while the CRC is computed, so it is cleared first. The length
// comes from the header's own size field, so a case that changes that field seals over the new
// length.
void Seal(std::vector<uint8_t>& h) {
  storeLe32(h, 0x10, 0);
  storeLe32(h, 0x10, Crc(h, loadLe32(h, 0x0C)));
}

// Each case starts from a sealed sound header and applies one change. It reseals only when `seal`
// is set, so the change reaches the check it names instead of failing on the CRC. The unsealed
// size cases expect BadHeaderSize, not BadHeaderCrc, which shows the size is judged before the
// CRC.
TEST(GptHeaderTests, EveryUntrustedFieldIsChecked) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool seal;
    GptFault expected;
  };
  // Worked limits for the cases below. 3000 > 2014 and 2048 > 2047 break the usable range.
  // 0xFFFFFFFF × 128 does not fit in 32 bits. An array starting at LBA 2040 needs 32 sectors and
  // ends past 2047. LBA 100 lies inside 34..2014. An all-ones LBA wraps when the array length is
  // added.
  const Case cases[] = {
      {"sound", [](auto&) {}, true, GptFault::None},
      {"no signature", [](auto& h) { h[0] = 'X'; }, true, GptFault::NoSignature},
      {"header size below 92", [](auto& h) { storeLe32(h, 0x0C, 91); }, false, GptFault::BadHeaderSize},
      {"header size above the sector", [](auto& h) { storeLe32(h, 0x0C, 513); }, false, GptFault::BadHeaderSize},
      {"a byte changed after sealing", [](auto& h) { h[0x30] ^= 1; }, false, GptFault::BadHeaderCrc},
      {"the CRC covers the header size only", [](auto& h) { h[200] = 1; }, true, GptFault::None},
      {"MyLBA elsewhere", [](auto& h) { storeLe64(h, 0x18, 2047); }, true, GptFault::WrongPosition},
      {"first usable after last", [](auto& h) { storeLe64(h, 0x28, 3000); }, true, GptFault::BadUsableRange},
      {"last usable past the disk", [](auto& h) { storeLe64(h, 0x30, 2048); }, true, GptFault::BadUsableRange},
      {"header inside the usable range", [](auto& h) { storeLe64(h, 0x28, 1); }, true, GptFault::BadUsableRange},
      {"entry size 100", [](auto& h) { storeLe32(h, 0x54, 100); }, true, GptFault::BadEntryGeometry},
      {"entry size 0", [](auto& h) { storeLe32(h, 0x54, 0); }, true, GptFault::BadEntryGeometry},
      {"entry size 256 is fine",
       [](auto& h) {
         storeLe32(h, 0x54, 256);
         // 64 entries of 256 bytes is still 16384 bytes, so the array still ends at LBA 33 and the
         // usable range from 34 stays valid.
         storeLe32(h, 0x50, 64);
       },
       true, GptFault::None},
      {"no entries", [](auto& h) { storeLe32(h, 0x50, 0); }, true, GptFault::BadEntryGeometry},
      {"four billion entries", [](auto& h) { storeLe32(h, 0x50, 0xFFFFFFFFu); }, true, GptFault::BadEntryGeometry},
      {"array over 1 MiB",
       [](auto& h) {
         storeLe32(h, 0x50, 4096);
         // 4096 × 512 is 2 MiB, above the 1 MiB the case name sets as the limit.
         storeLe32(h, 0x54, 512);
       },
       true, GptFault::BadEntryGeometry},
      {"entries past the disk", [](auto& h) { storeLe64(h, 0x48, 2040); }, true, GptFault::EntriesOutside},
      {"entries on the header", [](auto& h) { storeLe64(h, 0x48, 1); }, true, GptFault::EntriesOutside},
      {"entries inside the usable range", [](auto& h) { storeLe64(h, 0x48, 100); }, true, GptFault::EntriesOutside},
      {"entry LBA wraps", [](auto& h) { storeLe64(h, 0x48, ~uint64_t{0}); }, true, GptFault::EntriesOutside},
  };
  for (const Case& c : cases) {
    auto h = SoundHeader();
    Seal(h);
    c.change(h);
    if (c.seal) Seal(h);
    GptHeader header;
    // The second argument is the LBA the header was read from; the "MyLBA elsewhere" case shows it
    // is checked against the field at 0x18. The third is the disk's size in LBAs.
    EXPECT_EQ(CheckGptHeader(h, 1, 2048, &header), c.expected) << c.name;
  }
  // Without the disk's size the bounds against its end are not checked.
  auto h = SoundHeader();
  // 1 << 30 is far past a 2048-LBA disk, yet a size of 0 skips that bound; a null output pointer
  // is accepted as well.
  storeLe64(h, 0x30, 1 << 30);
  Seal(h);
  EXPECT_EQ(CheckGptHeader(h, 1, 0, nullptr), GptFault::None);
}

TEST(GptHeaderTests, EntriesAreDecodedWithinTheArray) {
  // Two 128-byte entries. Index 0 stays all zero and so reads as unused. Index 1 gets its type at
  // its own offset 0, its first LBA at 0x20 and its last LBA at 0x28.
  std::vector<uint8_t> array(256, 0);
  std::copy(kLinuxFileSystemGuid.begin(), kLinuxFileSystemGuid.end(), array.begin() + 128);
  storeLe64(array, 128 + 0x20, 4096);
  storeLe64(array, 128 + 0x28, 8191);
  EXPECT_FALSE(DecodeGptEntry(array, 128, 0).used());
  const GptEntry e = DecodeGptEntry(array, 128, 1);
  EXPECT_EQ(e.type, kLinuxFileSystemGuid);
  EXPECT_EQ(e.firstLba, 4096u);
  EXPECT_EQ(e.lastLba, 8191u);
  EXPECT_FALSE(DecodeGptEntry(array, 128, 2).used());  // past the array: an empty entry, no read past it
}

// The disk of the table tests: 64 MiB, GPT made by sfdisk with
//   1: EFI system at 2048 (no ext superblock: not listed)
//   2: Linux at 4096, ext4 (extents, flex_bg)
//   3: basic data at 20480, ext2 (listed for its superblock)
//   4: basic data at 38912 without a file system (not listed)
//   5: Linux at 43008 without a file system (listed: the type says Linux)
class GptDiskTest : public ::testing::Test {
 public:  // the damage of a case table reaches these
  // 64 MiB / 512 = 131072 sectors, so the backup header sits at sector 131071.
  static constexpr uint64_t kDiskSectors = (64 << 20) / 512;

  // Builds the image from nothing on every call. The case table below relies on this, since each
  // case's damage is written into the image file.
  void SetUp() override {
    image_ = env_.File("gpt.img");
    env_.UseDisks({image_});
    testing::CreateSparseImage(image_, 64 << 20);
    Sfdisk(
        "label: gpt\n"
        "start=2048, size=2048, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B\n"
        "start=4096, size=16384, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=\"root\"\n"
        "start=20480, size=16384, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
        "start=38912, size=4096, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
        "start=43008, size=8192, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n");
    testing::ExtFsOptions ext4;
    ext4.fsType = "ext3";
    ext4.sizeBytes = 8 << 20;
    ext4.extraArgs = {"-O extent,flex_bg"};
    Place(4096, ext4);
    testing::ExtFsOptions ext2;
    ext2.sizeBytes = 8 << 20;
    Place(20480, ext2);
  }

  // The script goes through a file and a shell redirect, and sfdisk's output is kept in
  // sfdisk.out. --no-reread and --no-tell-kernel keep sfdisk to the image file. ASSERT_EQ in a
  // void helper returns from this helper only, not from the calling test.
  void Sfdisk(const std::string& script) {
    const std::string scriptFile = env_.File("sfdisk.txt");
    std::ofstream(scriptFile) << script;
    const std::string cmd = "PATH=/usr/sbin:/sbin:$PATH sfdisk -q --no-reread --no-tell-kernel " + image_ + " < " +
                            scriptFile + " > " + env_.File("sfdisk.out") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "sfdisk failed";
  }

  void Place(uint64_t sector, const testing::ExtFsOptions& options) {
    // The file name carries the sector, so two Place calls do not overwrite each other's
    // file-system images.
    const std::string fs = env_.File("fs" + std::to_string(sector) + ".img");
    testing::MakeExtFileSystem(fs, options);
    testing::CopyIntoImage(image_, sector, fs);
  }

  void Zero(uint64_t sector) { testing::WriteBytesAt(image_, sector * 512, std::vector<uint8_t>(512, 0)); }
  // Reads the current byte and writes it back with bit 0x40 inverted, so the byte changes whatever
  // its value and no other byte is touched.
  void Flip(uint64_t byte) {
    std::ifstream in(image_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(byte));
    const uint8_t value = static_cast<uint8_t>(in.get());
    testing::WriteBytesAt(image_, byte, {static_cast<uint8_t>(value ^ 0x40)});
  }

  // The per-partition fields the table tests compare; the defaulted == lets whole vectors go into
  // EXPECT_EQ.
  struct Row {
    uint64_t start, count;
    PartitionSource source;
    FileSystemKind fs;
    bool operator==(const Row&) const = default;
  };

  // Reads only the first partitionCount records of disk 0's list, as left by the last table read
  // or search.
  std::vector<Row> Rows() {
    const PartitionList& list = testing::TestDisk(0).partitions();
    std::vector<Row> rows;
    for (uint32_t i = 0; i < list.partitionCount; ++i)
      rows.push_back({list.records[i].startSector, list.records[i].sectorCount, list.records[i].source,
                      list.records[i].fileSystem});
    return rows;
  }

  // Partitions 2, 3 and 5, in table order. The fifth has no file system, so its kind stays
  // Unknown.
  const std::vector<Row> kTableRows = {{4096, 16384, PartitionSource::Gpt, FileSystemKind::Ext4},
                                       {20480, 16384, PartitionSource::Gpt, FileSystemKind::Ext2},
                                       {43008, 8192, PartitionSource::Gpt, FileSystemKind::Unknown}};

  testing::TestEnvironment env_;
  std::string image_;
};

TEST_F(GptDiskTest, DamageOfEitherCopyIsReadFromTheOther) {
  struct Case {
    const char* name;
    std::function<void(GptDiskTest&)> damage;
    GptHeaderUsed used;
    uint64_t headerLba;
    GptFault primaryFault;
    bool protectiveMbr;
  };
  // 131071, the LBA of the backup header sfdisk wrote.
  const uint64_t last = kDiskSectors - 1;
  const Case cases[] = {
      {"intact", [](GptDiskTest&) {}, GptHeaderUsed::Primary, 1, GptFault::None, true},
      {"primary header zeroed", [](GptDiskTest& t) { t.Zero(1); }, GptHeaderUsed::Backup, last, GptFault::NoSignature,
       true},
      {"primary header byte flipped", [](GptDiskTest& t) { t.Flip(512 + 0x30); }, GptHeaderUsed::Backup, last,
       GptFault::BadHeaderCrc, true},
      {"primary entry array byte flipped", [](GptDiskTest& t) { t.Flip(2 * 512 + 128 + 0x40); }, GptHeaderUsed::Backup,
       last, GptFault::BadEntriesCrc, true},
      {"backup header zeroed", [last](GptDiskTest& t) { t.Zero(last); }, GptHeaderUsed::Primary, 1, GptFault::None,
       true},
      {"no protective MBR", [](GptDiskTest& t) { t.Zero(0); }, GptHeaderUsed::Primary, 1, GptFault::None, false},
      {"image grown by 1 MiB, primary entries damaged: the backup where the primary says",
       [](GptDiskTest& t) {
         // The disk's last sector moves to 133119, yet the expected header LBA stays 131071. The
         // backup must therefore be read where the primary header says it is, not at the disk's
         // new end.
         ASSERT_EQ(::truncate(t.image_.c_str(), (65 << 20)), 0);
         // A byte inside entry 0 of the primary array breaks the entry-array CRC, so the backup
         // has to serve.
         t.Flip(2 * 512 + 0x40);
       },
       GptHeaderUsed::Backup, last, GptFault::BadEntriesCrc, true},
  };
  for (const Case& c : cases) {
    // SetUp rebuilds the image so each case's damage starts from an intact table. CloseTestDisks
    // at the end of the loop leaves the disk closed for the next case's read.
    SetUp();
    c.damage(*this);
    const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
    EXPECT_EQ(outcome.gpt.used, c.used) << c.name;
    EXPECT_EQ(outcome.gpt.headerLba, c.headerLba) << c.name;
    EXPECT_EQ(outcome.gpt.primaryFault, c.primaryFault) << c.name;
    EXPECT_EQ(outcome.protectiveMbr, c.protectiveMbr) << c.name;
    // Every case still finds the same three entries without a search: one good copy is enough.
    EXPECT_FALSE(outcome.searchedAfterGpt) << c.name;
    EXPECT_EQ(outcome.found, 3u) << c.name;
    EXPECT_EQ(Rows(), kTableRows) << c.name;
    testing::CloseTestDisks();
  }
}

TEST_F(GptDiskTest, AnUnreadablePrimaryHeaderIsReadFromTheBackupWithoutAQuestion) {
  ::setenv("SALVAGEMEISTER_FAIL_SECTORS", "1", 1);
  // The prompt would answer Skip if asked, but the test expects it never to be asked for the
  // header sector.
  testing::ScriptedBadSectorPrompt prompt({BadSectorAnswer::Skip});
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  ::unsetenv("SALVAGEMEISTER_FAIL_SECTORS");
  EXPECT_EQ(outcome.gpt.used, GptHeaderUsed::Backup);
  EXPECT_EQ(outcome.gpt.primaryFault, GptFault::Unreadable);
  EXPECT_EQ(Rows(), kTableRows);
  EXPECT_EQ(prompt.asked, 0);
}

TEST_F(GptDiskTest, BothCopiesDamagedFallsBackToTheSuperblockSearch) {
  // The flipped byte breaks the primary header's CRC, and zeroing the last sector removes the
  // backup header.
  Flip(512 + 0x30);
  Zero(kDiskSectors - 1);
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  EXPECT_FALSE(outcome.gpt.read());
  EXPECT_TRUE(outcome.gpt.signatureSeen);
  EXPECT_EQ(outcome.gpt.primaryFault, GptFault::BadHeaderCrc);
  EXPECT_TRUE(outcome.searchedAfterGpt);
  // Only partitions 2 and 3 carry superblocks, so the search gives two rows, now marked Search.
  // Partition 5, listed from its type when the GPT was read, is not found.
  EXPECT_EQ(outcome.foundBySearch, 2u);
  EXPECT_EQ(Rows(), (std::vector<Row>{{4096, 16384, PartitionSource::Search, FileSystemKind::Ext4},
                                      {20480, 16384, PartitionSource::Search, FileSystemKind::Ext2}}));
}

TEST_F(GptDiskTest, AHybridMbrIsReadAsGpt) {
  // The protective record plus a Linux record of its own, which the GPT does not list.
  testing::WriteTableSector(image_, 0, {{0xEE, 1, 4095}, {0x83, 60000, 100}});
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  EXPECT_TRUE(outcome.hybridMbr);
  EXPECT_EQ(outcome.gpt.used, GptHeaderUsed::Primary);
  EXPECT_EQ(Rows(), kTableRows);
}

TEST_F(GptDiskTest, EntriesRunningPastTheDiskAreClippedAndMarked) {
  // An image cut short after partitioning: the last partitions run past its end, and the backup is gone.
  ASSERT_EQ(::truncate(image_.c_str(), 16 << 20), 0);
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  // The usable range of the header now runs past the disk's end: the header is not trusted, the search is.
  EXPECT_EQ(outcome.gpt.primaryFault, GptFault::BadUsableRange);
  ASSERT_TRUE(outcome.searchedAfterGpt);
  const PartitionList& list = testing::TestDisk(0).partitions();
  ASSERT_EQ(list.partitionCount, 2u);
  EXPECT_FALSE(list.records[0].clipped);
  EXPECT_TRUE(list.records[1].clipped);
  EXPECT_EQ(list.records[1].startSector, 20480u);
  // Partition 3 starts at 20480 and claims 16384 sectors, but only 32768 − 20480 = 12288 remain.
  // Partition 2 ends exactly at 20480 and is not clipped.
  EXPECT_EQ(list.records[1].sectorCount, (16u << 11) - 20480u);
  EXPECT_EQ(list.records[1].claimedSectors, 16384u);
  EXPECT_EQ(outcome.clipped, 1u);
}

TEST(ProtectiveMbrTest, AProtectiveMbrWithoutGptIsReportedAndSearched) {
  testing::TestEnvironment env;
  const std::string image = env.File("pmbr.img");
  testing::CreateSparseImage(image, 8 << 20);
  env.UseDisks({image});
  // An 8 MiB image is 16384 sectors, and the record covers 1..16383. The rest of the image is
  // blank, so the search finds nothing.
  testing::WriteTableSector(image, 0, {{0xEE, 1, 16383}});
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  EXPECT_TRUE(outcome.protectiveMbr);
  EXPECT_FALSE(outcome.gpt.signatureSeen);
  EXPECT_FALSE(outcome.gpt.read());
  EXPECT_TRUE(outcome.searchedAfterGpt);
  EXPECT_EQ(outcome.found, 0u);
}

TEST(MbrClippingTest, APartitionPastTheDiskIsClippedToIt) {
  testing::TestEnvironment env;
  const std::string image = env.File("mbr.img");
  testing::CreateSparseImage(image, 5 << 20);
  env.UseDisks({image});
  // 2 TiB claimed on a 5 MiB image, and one that starts past the end.
  testing::WriteTableSector(image, 0, {{0x83, 2048, 0xFFFFF000u}, {0x83, 20000, 100}, {0x83, 4096, 100}});
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  const PartitionList& list = testing::TestDisk(0).partitions();
  ASSERT_EQ(list.partitionCount, 3u);
  EXPECT_EQ(list.records[0].sectorCount, 10240u - 2048u);
  EXPECT_TRUE(list.records[0].clipped);
  EXPECT_EQ(list.records[0].claimedSectors, 0xFFFFF000u);
  EXPECT_EQ(list.records[1].sectorCount, 0u);
  EXPECT_TRUE(list.records[1].clipped);
  EXPECT_FALSE(list.records[2].clipped);
  EXPECT_EQ(list.records[2].source, PartitionSource::Mbr);
  EXPECT_EQ(outcome.clipped, 2u);
  EXPECT_FALSE(outcome.searchedAfterGpt);
}

}  // namespace
}  // namespace sm

namespace sm {
namespace {

TEST(FourKibSectorGptTest, HeaderAtByte4096AndLbasInFourKibUnits) {
  testing::TestEnvironment env;
  const std::string image = env.File("4kn.img");
  testing::CreateSparseImage(image, 64 << 20);
  env.UseDisks({image});
  // fdisk writes a 4096-byte-sector GPT on an image file when told the sector size: one 16 MiB Linux partition.
  const std::string cmd =
      "printf 'g\\nn\\n\\n\\n+16M\\nw\\n' | PATH=/usr/sbin:/sbin:$PATH fdisk -b 4096 " + image + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // With 4096-byte sectors, byte 4096 is LBA 1, so this zeroes the primary header.
  testing::WriteBytesAt(image, 4096, std::vector<uint8_t>(4096, 0));  // and the backup must serve
  const TableReadOutcome outcome = ReadPartitionTables(testing::TestDisk(0), nullptr);
  EXPECT_EQ(outcome.gpt.lbaBytes, 4096u);
  EXPECT_EQ(outcome.gpt.used, GptHeaderUsed::Backup);
  // 64 MiB / 4096 = 16384 LBAs, so the backup header sits at LBA 16383.
  EXPECT_EQ(outcome.gpt.headerLba, (64u << 20) / 4096 - 1);
  const PartitionList& list = testing::TestDisk(0).partitions();
  ASSERT_EQ(list.partitionCount, 1u);
  // Records are kept in 512-byte sectors: LBA 256 × 8 = 2048, and 16 MiB = 4096 LBAs × 8 = 32768.
  EXPECT_EQ(list.records[0].startSector, 256u * 8);
  EXPECT_EQ(list.records[0].sectorCount, 4096u * 8);
}

}  // namespace
}  // namespace sm
