// The journal reader on real ext3 images: files deleted the way a kernel deletes them (pointers, size and i_blocks
// zeroed, entries wiped), with the live and the deleted versions of their blocks journalled by debugfs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ext2/journal_directory_names.h"
#include "ext2/journal_live_inode.h"
#include "ext2/journal_map_block.h"
#include "ext2/journal_scan.h"
#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

using sm::testing::RunDebugfs;

std::vector<uint8_t> ReadImageBlock(const std::string& image, uint64_t block, uint32_t blockSize) {
  std::vector<uint8_t> out(blockSize);
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(block * blockSize));
  in.read(reinterpret_cast<char*>(out.data()), blockSize);
  return out;
}

void Append(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The numbers debugfs printed for a list of requests, one per line that holds nothing else.
std::vector<uint64_t> NumberLines(const std::string& output) {
  std::vector<uint64_t> numbers;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, std::regex("[0-9]+"))) numbers.push_back(std::stoull(line));
  return numbers;
}

struct Slot {
  uint64_t block = 0;
  uint32_t offset = 0;
};

Slot Imap(const std::string& image, const std::string& path) {
  const std::string out = RunDebugfs(image, {"imap " + path}, false);
  std::smatch m;
  EXPECT_TRUE(std::regex_search(out, m, std::regex("located at block ([0-9]+), offset 0x([0-9a-fA-F]+)"))) << out;
  return {std::stoull(m[1]), static_cast<uint32_t>(std::stoul(m[2], nullptr, 16))};
}

struct ImageCase {
  uint32_t blockSize;
  uint32_t inodeSize;
  bool wipeEntries;  // as kernels since 2021 do; debugfs' rm leaves them in the slack
};

class JournalImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(JournalImageTest, FindsTheLiveCopiesOfDeletedFilesAndTheirNames) {
  const ImageCase c = GetParam();
  sm::testing::TempDir dir;
  const std::string image = dir.File("e3.img");
  const std::string small = dir.File("small.txt");
  const std::string big = dir.File("big.bin");
  std::ofstream(small) << "fourteen bytes";
  sm::testing::WritePatternFile(big, uint64_t{c.blockSize} * 20 + 123, 7);  // 21 blocks: needs the indirect block

  sm::testing::ExtFsOptions options;
  options.fsType = "ext3";
  options.blockSize = c.blockSize;
  options.inodeSize = c.inodeSize;
  options.sizeBytes = 16 << 20;
  sm::testing::MakeExtFileSystem(image, options);
  RunDebugfs(image, {"mkdir docs", "write " + small + " docs/small.txt", "write " + big + " docs/big.bin"});
  const Slot smallSlot = Imap(image, "docs/small.txt");
  const Slot bigSlot = Imap(image, "docs/big.bin");
  ASSERT_EQ(smallSlot.block, bigSlot.block);  // inodes 13 and 14 share an inode-table block
  const uint64_t tableBlock = smallSlot.block;
  const std::vector<uint64_t> found = NumberLines(RunDebugfs(image, {"bmap docs 0"}, false));
  ASSERT_EQ(found.size(), 1u);
  const uint64_t dirBlock = found[0];
  std::smatch m;
  const std::string bigStat = RunDebugfs(image, {"stat docs/big.bin"}, false);
  ASSERT_TRUE(std::regex_search(bigStat, m, std::regex("\\(IND\\):([0-9]+)"))) << bigStat;
  const uint64_t indirect = std::stoull(m[1]);

  // The live versions, then the deletion as a kernel leaves it, then both versions into the journal.
  Append(dir.File("live.bin"), ReadImageBlock(image, tableBlock, c.blockSize));
  Append(dir.File("live.bin"), ReadImageBlock(image, dirBlock, c.blockSize));
  std::vector<std::string> del = {"rm docs/small.txt", "rm docs/big.bin"};
  for (const char* inode : {"<13>", "<14>"}) {
    // debugfs names the three indirect pointers block[IND], block[DIND] and block[TIND], not block[12..14].
    for (int k = 0; k < 12; ++k) del.push_back("sif " + std::string(inode) + " block[" + std::to_string(k) + "] 0");
    for (const char* level : {"IND", "DIND", "TIND"})
      del.push_back("sif " + std::string(inode) + " block[" + level + "] 0");
    del.push_back("sif " + std::string(inode) + " size 0");
    del.push_back("sif " + std::string(inode) + " blocks 0");
  }
  if (c.wipeEntries) del.push_back("zap_block -f docs -o 24 -l " + std::to_string(c.blockSize - 24) + " -p 0 0");
  RunDebugfs(image, del);
  Append(dir.File("del.bin"), ReadImageBlock(image, tableBlock, c.blockSize));
  Append(dir.File("del.bin"), ReadImageBlock(image, dirBlock, c.blockSize));
  const std::string blocks = std::to_string(tableBlock) + "," + std::to_string(dirBlock);
  RunDebugfs(image, {"jo", "jw -b " + blocks + " " + dir.File("live.bin"), "jc", "jo",
                     "jw -b " + blocks + " -r " + std::to_string(indirect) + " " + dir.File("del.bin"), "jc"});
  RunDebugfs(image, {"jr"});  // checkpointed: s_start 0, both transactions now old ones

  // The journal file's blocks, found by debugfs (the reader's caller maps them through inode 8).
  const std::string journalStat = RunDebugfs(image, {"stat <8>"}, false);
  ASSERT_TRUE(std::regex_search(journalStat, m, std::regex("Size: ([0-9]+)")));
  const uint32_t journalBlocks = static_cast<uint32_t>(std::stoull(m[1]) / c.blockSize);
  std::vector<std::string> bmaps;
  for (uint32_t k = 0; k < journalBlocks; ++k) bmaps.push_back("bmap <8> " + std::to_string(k));
  const std::vector<uint64_t> journalMap = NumberLines(RunDebugfs(image, bmaps, false));
  ASSERT_EQ(journalMap.size(), journalBlocks);
  const ReadJournalBlockFn read = [&](uint32_t logical, std::span<uint8_t> out) {
    if (logical >= journalMap.size() || out.size() != c.blockSize) return false;
    const auto block = ReadImageBlock(image, journalMap[logical], c.blockSize);
    std::copy(block.begin(), block.end(), out.begin());
    return true;
  };

  const JournalScan scan = ScanJournal(c.blockSize, journalBlocks, read);
  ASSERT_EQ(scan.status, JournalScanStatus::Scanned);
  EXPECT_EQ(scan.superblock.start, 0u);
  EXPECT_EQ(scan.stats.transactions, 2u);
  EXPECT_EQ(scan.stats.transactionsWithoutCommit, 0u);
  EXPECT_EQ(scan.stats.revokeRecords, 1u);
  EXPECT_EQ(scan.index.size(), 4u);
  const auto tableCopies = scan.index.CopiesOf(tableBlock);
  ASSERT_EQ(tableCopies.size(), 2u);
  EXPECT_TRUE(TidNewer(tableCopies[0].tid, tableCopies[1].tid));
  EXPECT_GT(tableCopies[0].commitSeconds, 1600000000u);  // debugfs' commit time, read from the high half
  EXPECT_LT(tableCopies[0].commitSeconds, 1ull << 32);
  std::vector<uint8_t> copy(c.blockSize);
  ASSERT_TRUE(ReadJournalCopy(tableCopies[1], read, copy));
  const std::string live = FileBytes(dir.File("live.bin"));
  EXPECT_EQ(std::string(copy.begin(), copy.end()), live.substr(0, c.blockSize));
  EXPECT_TRUE(scan.index.CopiesOf(indirect).empty());  // revoked, never journalled

  // Each deleted file's live copy gives its block map back; the data read through it equals the source file.
  const uint64_t volumeBlocks = options.sizeBytes / c.blockSize;
  for (const auto& [slot, source] : {std::pair{smallSlot, small}, std::pair{bigSlot, big}}) {
    SCOPED_TRACE(source);
    const auto current = ReadImageBlock(image, tableBlock, c.blockSize);
    const JournalInodeFields now = DecodeJournalInode(std::span(current).subspan(slot.offset, 128));
    EXPECT_EQ(now.linksCount, 0);
    LiveInodeRequest request;
    request.slot = {tableBlock, slot.offset, c.inodeSize};
    request.generation = now.generation;
    request.rules = {c.blockSize, volumeBlocks, c.blockSize == 1024 ? 1u : 0u};
    const LiveInodeCopy liveInode = FindLiveInodeCopy(scan.index, read, request);
    ASSERT_EQ(liveInode.result, LiveInodeResult::Found);
    EXPECT_EQ(liveInode.copy.tid, tableCopies[1].tid);
    EXPECT_EQ(liveInode.raw.size(), c.inodeSize);
    const uint64_t size = JournalInodeSize(liveInode.fields);
    std::string data;
    for (uint64_t k = 0; data.size() < size; ++k) {
      uint64_t pointer = 0;
      if (k < 12) {
        pointer = liveInode.fields.block[k];
      } else {
        // No journal copy of the indirect block older than the inode copy: its home block, which is plausible.
        EXPECT_EQ(liveInode.fields.block[12], indirect);
        std::vector<uint8_t> map(c.blockSize);
        const ReadHomeBlockFn home = [&](uint64_t fsBlock, std::span<uint8_t> out) {
          const auto block = ReadImageBlock(image, fsBlock, c.blockSize);
          std::copy(block.begin(), block.end(), out.begin());
          return true;
        };
        const MapBlockRead mapRead = ReadMapBlock(scan.index, read, home, indirect, liveInode.copy.tid,
                                                  MapBlockKind::Indirect, 0, request.rules, map);
        EXPECT_EQ(mapRead.source, MapBlockSource::Home);
        pointer = loadLe32(map, 4 * (k - 12));
      }
      const auto block = ReadImageBlock(image, pointer, c.blockSize);
      data.append(block.begin(), block.end());
    }
    data.resize(size);
    EXPECT_EQ(data, FileBytes(source));
  }

  // The names: from the older copy of the folder's block (the newer one has them wiped or in the slack), and from
  // the slack of the block as it is now unless the entries were wiped.
  const uint32_t docsInode = 12;
  NameHarvestOptions names;
  names.rules = {c.blockSize, 4096, true};
  std::vector<NameCandidate> candidates;
  const uint64_t dirBlocks[] = {dirBlock};
  ASSERT_TRUE(HarvestJournalNames(scan.index, read, docsInode, dirBlocks, names, candidates));
  std::map<std::string, NameCandidate> byName;
  for (const auto& candidate : candidates) byName[candidate.name] = candidate;
  ASSERT_EQ(byName.size(), 2u);
  EXPECT_EQ(byName["small.txt"].inode, 13u);
  EXPECT_EQ(byName["big.bin"].inode, 14u);
  EXPECT_EQ(byName["big.bin"].parentInode, docsInode);
  EXPECT_EQ(byName["big.bin"].fileType, 1);
  // Without the wipe the newer copy holds the names in its slack: that copy's tid is the newest holding them.
  EXPECT_EQ(byName["big.bin"].tid, c.wipeEntries ? tableCopies[1].tid : tableCopies[0].tid);
  EXPECT_EQ(byName["big.bin"].source, c.wipeEntries ? NameSource::JournalEntry : NameSource::JournalSlack);

  candidates.clear();
  HarvestLiveSlack(ReadImageBlock(image, dirBlock, c.blockSize), docsInode, dirBlock, names, candidates);
  EXPECT_EQ(candidates.size(), c.wipeEntries ? 0u : 2u);
}

// An ext4 journal with 64-bit block numbers and checksums v3 (16-byte tags, checksum tails), as debugfs writes it
// for a metadata_csum volume: two versions of a folder's block, before and after a file was added.
TEST(JournalImage, Ext4JournalWithChecksumTags) {
  constexpr uint32_t kBlockSize = 4096;
  sm::testing::TempDir dir;
  const std::string image = dir.File("e4.img");
  std::ofstream(dir.File("note.txt")) << "note";
  sm::testing::ExtFsOptions options;
  options.fsType = "ext4";
  options.blockSize = kBlockSize;
  options.inodeSize = 256;
  options.sizeBytes = 16 << 20;
  options.extraArgs = {"-O extent,64bit,metadata_csum,has_journal"};
  sm::testing::MakeExtFileSystem(image, options);
  RunDebugfs(image, {"mkdir docs"});
  const std::vector<uint64_t> found = NumberLines(RunDebugfs(image, {"bmap docs 0"}, false));
  ASSERT_EQ(found.size(), 1u);
  const uint64_t dirBlock = found[0];
  Append(dir.File("before.bin"), ReadImageBlock(image, dirBlock, kBlockSize));
  RunDebugfs(image, {"write " + dir.File("note.txt") + " docs/note.txt"});
  Append(dir.File("after.bin"), ReadImageBlock(image, dirBlock, kBlockSize));
  const std::string block = std::to_string(dirBlock);
  RunDebugfs(image, {"jo -c", "jw -b " + block + " " + dir.File("before.bin"), "jc", "jo -c",
                     "jw -b " + block + " " + dir.File("after.bin"), "jc"});
  RunDebugfs(image, {"jr"});

  std::vector<std::string> bmaps;
  for (uint32_t k = 0; k < 1024; ++k) bmaps.push_back("bmap <8> " + std::to_string(k));
  const std::vector<uint64_t> journalMap = NumberLines(RunDebugfs(image, bmaps, false));
  ASSERT_EQ(journalMap.size(), 1024u);
  const ReadJournalBlockFn read = [&](uint32_t logical, std::span<uint8_t> out) {
    if (logical >= journalMap.size() || out.size() != kBlockSize) return false;
    const auto bytes = ReadImageBlock(image, journalMap[logical], kBlockSize);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
  };
  const JournalScan scan = ScanJournal(kBlockSize, 1024, read);
  ASSERT_EQ(scan.status, JournalScanStatus::Scanned);
  EXPECT_EQ(scan.superblock.featureIncompat & (kJournalIncompatCsumV3 | kJournalIncompat64Bit),
            kJournalIncompatCsumV3 | kJournalIncompat64Bit);
  EXPECT_EQ(scan.stats.transactions, 2u);
  const auto copies = scan.index.CopiesOf(dirBlock);
  ASSERT_EQ(copies.size(), 2u);
  std::vector<uint8_t> bytes(kBlockSize);
  ASSERT_TRUE(ReadJournalCopy(copies[0], read, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FileBytes(dir.File("after.bin")));
  ASSERT_TRUE(ReadJournalCopy(copies[1], read, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FileBytes(dir.File("before.bin")));

  // The folder block's checksum tail (a fake entry of inode 0) is not a name.
  NameHarvestOptions names;
  names.rules = {kBlockSize, 0, true};
  std::vector<NameCandidate> candidates;
  const uint64_t blocks[] = {dirBlock};
  HarvestJournalNames(scan.index, read, 12, blocks, names, candidates);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].name, "note.txt");
  EXPECT_EQ(candidates[0].tid, copies[0].tid);
}

INSTANTIATE_TEST_SUITE_P(Ext3, JournalImageTest,
                         ::testing::Values(ImageCase{1024, 256, true}, ImageCase{4096, 128, true},
                                           ImageCase{1024, 128, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.blockSize) + "Block" +
                                  std::to_string(info.param.inodeSize) + "Inode" +
                                  (info.param.wipeEntries ? "Wiped" : "Slack");
                         });

}  // namespace
}  // namespace sm::ext2
