// Tests of harvesting former names from directory blocks: journal copies, slack of live blocks, htree blocks.
#include "ext2/journal_directory_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr uint32_t kBlock = 1024;

// A directory block written entry by entry; what removals leave is made by hand on top.
class DirBlock {
 public:
  DirBlock() : bytes(kBlock) {}
  // Writes an entry at `offset`; rec_len 0 means up to the block's end.
  DirBlock& Entry(uint32_t offset, uint32_t inode, const std::string& name, uint8_t type, uint32_t recLen = 0) {
    storeLe32(bytes, offset, inode);
    storeLe16(bytes, offset + 4, static_cast<uint16_t>(recLen ? recLen : kBlock - offset));
    bytes[offset + 6] = static_cast<uint8_t>(name.size());
    bytes[offset + 7] = type;
    std::copy(name.begin(), name.end(), bytes.begin() + offset + 8);
    return *this;
  }
  DirBlock& RecLen(uint32_t offset, uint32_t recLen) {
    storeLe16(bytes, offset + 4, static_cast<uint16_t>(recLen));
    return *this;
  }
  DirBlock& Zero(uint32_t offset, uint32_t length) {
    std::fill_n(bytes.begin() + offset, length, uint8_t{0});
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// A folder (inode 12) with ".", "..", small.txt (13), big.bin (14) and notes (15): entries at 0, 12, 24, 44, 60.
DirBlock Folder() {
  DirBlock b;
  b.Entry(0, 12, ".", 2, 12).Entry(12, 2, "..", 2, 12).Entry(24, 13, "small.txt", 1, 20);
  b.Entry(44, 14, "big.bin", 1, 16).Entry(60, 15, "notes", 1);
  return b;
}

DirectoryNameRules Rules() {
  DirectoryNameRules rules;
  rules.blockSize = kBlock;
  rules.inodesCount = 2048;
  return rules;
}

std::string Describe(const DirectoryBlockNames& names) {
  std::string text;
  for (const auto& n : names.names)
    text += n.name + ":" + std::to_string(n.inode) + (n.place == NamePlace::Slack ? "(slack) " : " ");
  return text;
}

TEST(JournalDirectoryNames, ChainAndSlackOfOneBlock) {
  const struct {
    const char* what;
    DirBlock block;
    std::string expected;
  } cases[] = {
      {"live folder", Folder(), "small.txt:13 big.bin:14 notes:15 "},
      // Removing big.bin (pre-2021 kernels, debugfs): its rec_len is added to small.txt's.
      {"removal leaves the entry in the gap", Folder().RecLen(24, 36), "small.txt:13 big.bin:14(slack) notes:15 "},
      // Removing small.txt then big.bin: both sit in ".."'s gap, big.bin inside small.txt's own gap.
      {"two removals in one gap", Folder().RecLen(24, 36).RecLen(12, 48),
       "small.txt:13(slack) big.bin:14(slack) notes:15 "},
      // 2021+ kernels wipe the removed entry.
      {"wiped removal", Folder().RecLen(24, 36).Zero(44, 16), "small.txt:13 notes:15 "},
      // A removed first entry of a non-first block keeps its name but loses its inode number.
      {"removed first entry", DirBlock().Entry(0, 0, "gone.txt", 1, 20).Entry(20, 30, "kept", 1), "kept:30 "},
      {"removed first entry with an older removal in its gap",
       DirBlock().Entry(0, 0, "gone.txt", 1, 40).Entry(20, 31, "older", 1, 20).Entry(40, 30, "kept", 1),
       "older:31(slack) kept:30 "},
      // Bad candidates in a gap: inode past the volume, file type 9, a '/' in the name, rec_len past the gap.
      {"implausible slack entries",
       Folder()
           .RecLen(24, 36)
           .Entry(44, 5000, "big.bin", 1, 16)
           .Entry(76, 16, "x", 9, 12)
           .Entry(88, 17, "a/b", 1, 12)
           .Entry(100, 18, "long", 1, 1000),
       "small.txt:13 notes:15 "},
      // A malformed entry ends the chain: what follows it is not read.
      {"rec_len not a multiple of 4", Folder().RecLen(44, 18), "small.txt:13 "},
      {"rec_len past the block", Folder().RecLen(60, 2000), "small.txt:13 big.bin:14 "},
      {"name longer than rec_len", Folder().Entry(44, 14, "a-much-longer-name", 1, 16), "small.txt:13 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DirectoryBlockNames names = ReadDirectoryBlockNames(c.block.bytes, Rules());
    EXPECT_EQ(Describe(names), c.expected);
    EXPECT_FALSE(names.htreeIndex);
  }
  const DirectoryBlockNames first = ReadDirectoryBlockNames(Folder().bytes, Rules());
  EXPECT_EQ(first.selfInode, 12u);
  EXPECT_EQ(first.parentInode, 2u);
}

TEST(JournalDirectoryNames, WithoutFileTypesTheNameLengthIsSixteenBits) {
  DirBlock b;
  b.Entry(0, 20, "one", 0, 16).Entry(16, 21, "two", 0);
  DirectoryNameRules rules = Rules();
  rules.fileTypes = false;
  EXPECT_EQ(Describe(ReadDirectoryBlockNames(b.bytes, rules)), "one:20 two:21 ");
  EXPECT_EQ(Describe(ReadDirectoryBlockNames(b.bytes, Rules())), "");  // type 0 is no entry where types are kept
}

// Htree index blocks: the root keeps "." and ".." (the parent is still worth knowing), the node is skipped, and
// their index bytes never come out as names.
TEST(JournalDirectoryNames, SkipsHtreeIndexBlocks) {
  DirBlock root;
  root.Entry(0, 12, ".", 2, 12).Entry(12, 2, "..", 2, kBlock - 12);
  root.bytes[0x1C] = 1;  // half-MD4
  root.bytes[0x1D] = 8;  // info length
  storeLe16(root.bytes, 0x20, (kBlock - 0x20) / 8);
  storeLe16(root.bytes, 0x22, 2);
  storeLe32(root.bytes, 0x24, 1);
  // Index entries that would read as a plausible entry: {hash, block} = {25 (inode), rec_len 12, "ab"}.
  storeLe32(root.bytes, 0x28, 25);
  storeLe32(root.bytes, 0x2C, 0x0102000C);
  root.bytes[0x30] = 'a', root.bytes[0x31] = 'b';
  DirectoryBlockNames names = ReadDirectoryBlockNames(root.bytes, Rules());
  EXPECT_TRUE(names.htreeIndex);
  EXPECT_EQ(names.selfInode, 12u);
  EXPECT_EQ(names.parentInode, 2u);
  EXPECT_EQ(Describe(names), "");
  storeLe32(root.bytes, 12, 0);  // a damaged ".." still covers the index
  names = ReadDirectoryBlockNames(root.bytes, Rules());
  EXPECT_TRUE(names.htreeIndex);
  EXPECT_EQ(Describe(names), "");

  DirBlock node;
  storeLe16(node.bytes, 4, kBlock);
  storeLe16(node.bytes, 8, (kBlock - 8) / 8 - 1);  // with a checksum tail
  storeLe16(node.bytes, 10, 1);
  storeLe32(node.bytes, 16, 25);
  storeLe32(node.bytes, 20, 0x0102000C);
  node.bytes[24] = 'a', node.bytes[25] = 'b';
  names = ReadDirectoryBlockNames(node.bytes, Rules());
  EXPECT_TRUE(names.htreeIndex);
  EXPECT_EQ(Describe(names), "");

  // A small plain folder: ".." also spans the block, but no index follows; a removed entry there is a name.
  DirBlock plain;
  plain.Entry(0, 12, ".", 2, 12).Entry(12, 2, "..", 2, kBlock - 12).Entry(24, 13, "small.txt", 1);
  names = ReadDirectoryBlockNames(plain.bytes, Rules());
  EXPECT_FALSE(names.htreeIndex);
  EXPECT_EQ(Describe(names), "small.txt:13(slack) ");
}

// A stand-in journal holding copies of directory blocks.
class DirJournal {
 public:
  void AddCopy(uint64_t fsBlock, uint32_t tid, const DirBlock& block, bool committed = true) {
    const uint32_t journalBlock = static_cast<uint32_t>(blocks_.size()) + 1;
    blocks_.push_back(block.bytes);
    JournalCopy copy;
    copy.fsBlock = fsBlock;
    copy.journalBlock = journalBlock;
    copy.tid = tid;
    copy.committed = committed;
    copy.commitSeconds = committed ? 1600000000 + tid : 0;
    copies_.push_back(copy);
  }
  JournalIndex Index() const { return JournalIndex(copies_, 0); }
  ReadJournalBlockFn Reader() const {
    return [this](uint32_t logical, std::span<uint8_t> out) {
      if (logical == 0 || logical > blocks_.size()) return false;
      std::copy(blocks_[logical - 1].begin(), blocks_[logical - 1].end(), out.begin());
      return true;
    };
  }

 private:
  std::vector<std::vector<uint8_t>> blocks_;
  std::vector<JournalCopy> copies_;
};

// Folder 12's block 1303: transaction 5 has all names, 6 has big.bin wiped (the kernel's deletion), 7 has
// small.txt wiped too. A second block 1400 of the folder holds report.odt in transaction 6 only.
TEST(JournalDirectoryNames, HarvestsEveryCopyOnceWithTheNewestTid) {
  DirJournal journal;
  journal.AddCopy(1303, 5, Folder());
  journal.AddCopy(1303, 6, Folder().RecLen(24, 36).Zero(44, 16));
  journal.AddCopy(1303, 7, Folder().RecLen(12, 48).Zero(24, 36));
  journal.AddCopy(1400, 6, DirBlock().Entry(0, 40, "report.odt", 1));
  journal.AddCopy(1400, 8, DirBlock().Entry(0, 0, "", 0), /*committed=*/false);
  journal.AddCopy(1500, 6, Folder());  // a block of another folder, not asked for
  NameHarvestOptions options;
  options.rules = Rules();
  std::vector<NameCandidate> out;
  const uint64_t blocks[] = {1303, 1400};
  ASSERT_TRUE(HarvestJournalNames(journal.Index(), journal.Reader(), 12, blocks, options, out));
  std::map<std::string, NameCandidate> byName;
  for (const auto& c : out) byName[c.name] = c;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(byName["small.txt"].tid, 6u);
  EXPECT_EQ(byName["small.txt"].inode, 13u);
  EXPECT_EQ(byName["small.txt"].parentInode, 12u);
  EXPECT_EQ(byName["small.txt"].source, NameSource::JournalEntry);
  EXPECT_EQ(byName["big.bin"].tid, 5u);
  EXPECT_EQ(byName["big.bin"].commitSeconds, 1600000005u);
  EXPECT_EQ(byName["notes"].tid, 7u);
  EXPECT_EQ(byName["report.odt"].tid, 6u);
  EXPECT_EQ(byName["report.odt"].fsBlock, 1400u);
  EXPECT_EQ(byName["report.odt"].fileType, 1);

  // The limit on candidates stops the harvest and says so.
  options.maxCandidates = 2;
  out.clear();
  EXPECT_FALSE(HarvestJournalNames(journal.Index(), journal.Reader(), 12, blocks, options, out));
  EXPECT_EQ(out.size(), 2u);
}

// A block that starts with "." names its own folder: a copy from when the block belonged to folder 30 gives 30 as
// the parent of its names, not the folder asked about.
TEST(JournalDirectoryNames, DotEntryOfACopyNamesItsFolder) {
  DirJournal journal;
  DirBlock other;
  other.Entry(0, 30, ".", 2, 12).Entry(12, 2, "..", 2, 12).Entry(24, 31, "theirs.txt", 1);
  journal.AddCopy(1303, 3, other);
  NameHarvestOptions options;
  options.rules = Rules();
  std::vector<NameCandidate> out;
  const uint64_t blocks[] = {1303};
  HarvestJournalNames(journal.Index(), journal.Reader(), 12, blocks, options, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].parentInode, 30u);
  EXPECT_EQ(out[0].inode, 31u);
}

TEST(JournalDirectoryNames, LiveSlackGivesOnlyRemovedEntries) {
  NameHarvestOptions options;
  options.rules = Rules();
  std::vector<NameCandidate> out;
  ASSERT_TRUE(HarvestLiveSlack(Folder().RecLen(24, 36).bytes, 12, 1303, options, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "big.bin");
  EXPECT_EQ(out[0].inode, 14u);
  EXPECT_EQ(out[0].parentInode, 12u);
  EXPECT_EQ(out[0].source, NameSource::LiveSlack);
  out.clear();
  HarvestLiveSlack(Folder().RecLen(24, 36).Zero(44, 16).bytes, 12, 1303, options, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace sm::ext2
