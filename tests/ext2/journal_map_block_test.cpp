// Tests of checking indirect and extent-tree blocks, and of choosing the version that goes with an inode copy.
#include "ext2/journal_map_block.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// At 1024 bytes an indirect block holds 256 little-endian 32-bit pointers, so slot 255 is the last
// one.
constexpr uint32_t kBlock = 1024;

// The cases below treat 8192 as the first block past the volume: pointer 8192 is PointerOutside,
// and so is an extent starting at 8190 with length 8.
InodeCheckRules Rules() { return {kBlock, 8192, 1}; }

std::vector<uint8_t> Indirect(const std::map<size_t, uint32_t>& pointers) {
  std::vector<uint8_t> b(kBlock);
  // Each pointer goes at byte 4 * slot. Slots not listed stay zero, so an empty map gives the
  // all-zero block.
  for (const auto& [slot, pointer] : pointers) storeLe32(b, 4 * slot, pointer);
  return b;
}

// An extent node of `size` bytes: header, then entries given as {logical, length or child low, start low or child
// high} the way CheckExtentNode reads them for the node's depth.
std::vector<uint8_t> ExtentNode(size_t size, uint16_t entries, uint16_t max, uint16_t depth,
                                const std::vector<std::array<uint32_t, 3>>& items, uint16_t magic = 0xF30A) {
  std::vector<uint8_t> b(size);
  // Header layout: magic at 0, entry count at 2, max at 4, depth at 6. Entries start at byte 12,
  // 12 bytes each.
  storeLe16(b, 0, magic);
  storeLe16(b, 2, entries);
  storeLe16(b, 4, max);
  storeLe16(b, 6, depth);
  for (size_t k = 0; k < items.size(); ++k) {
    const size_t at = 12 + 12 * k;
    storeLe32(b, at, items[k][0]);
    // In a leaf the length is 16 bits at +4 and the start is 32 bits at +8. In an index the child
    // is 32 bits at +4 with 16 high bits at +8. So {0, 5, 1} at depth 1 names child block 2^32 +
    // 5.
    if (depth == 0) {
      storeLe16(b, at + 4, static_cast<uint16_t>(items[k][1]));
      storeLe32(b, at + 8, items[k][2]);
    } else {
      storeLe32(b, at + 4, items[k][1]);
      storeLe16(b, at + 8, static_cast<uint16_t>(items[k][2]));
    }
  }
  return b;
}

TEST(JournalMapBlock, IndirectBlockChecks) {
  const struct {
    const char* what;
    std::vector<uint8_t> block;
    MapBlockCheck expected;
  } cases[] = {
      {"full run", Indirect({{0, 1318}, {1, 1319}, {2, 1320}, {255, 1600}}), MapBlockCheck::Plausible},
      {"holes between pointers", Indirect({{0, 1318}, {100, 1400}}), MapBlockCheck::Plausible},
      {"all zero", Indirect({}), MapBlockCheck::AllZero},
      {"pointer past the volume", Indirect({{0, 1318}, {7, 8192}}), MapBlockCheck::PointerOutside},
      {"one block twice", Indirect({{0, 1318}, {9, 1318}}), MapBlockCheck::RepeatedPointer},
      {"text, not pointers", std::vector<uint8_t>(kBlock, 'a'), MapBlockCheck::PointerOutside},
  };
  // In the text case every pointer reads as 0x61616161, far past 8192, so it is outside rather
  // than repeated.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On failure, the second call prints the name of the result actually returned.
    EXPECT_EQ(CheckIndirectBlock(c.block, Rules()), c.expected)
        << MapBlockCheckText(CheckIndirectBlock(c.block, Rules()));
  }
}

TEST(JournalMapBlock, ExtentNodeChecks) {
  // (1024 - 12) / 12 = 84 entries fit after the header. A max of 4 is rejected in a block-sized
  // node, and so is a 60-byte node claiming 84.
  const uint16_t max = (kBlock - 12) / 12;
  const struct {
    const char* what;
    std::vector<uint8_t> node;
    int depth;
    MapBlockCheck expected;
  } cases[] = {
      {"leaf", ExtentNode(kBlock, 2, max, 0, {{0, 8, 2000}, {8, 4, 2100}}), 0, MapBlockCheck::Plausible},
      {"index", ExtentNode(kBlock, 1, max, 1, {{0, 3000, 0}}), 1, MapBlockCheck::Plausible},
      {"any depth", ExtentNode(kBlock, 1, max, 2, {{0, 3000, 0}}), -1, MapBlockCheck::Plausible},
      {"depth other than expected", ExtentNode(kBlock, 1, max, 1, {{0, 3000, 0}}), 0, MapBlockCheck::BadExtentHeader},
      {"wrong magic", ExtentNode(kBlock, 1, max, 0, {{0, 8, 2000}}, 0xF30B), 0, MapBlockCheck::BadExtentHeader},
      {"max of an inode root in a block", ExtentNode(kBlock, 1, 4, 0, {{0, 8, 2000}}), 0,
       MapBlockCheck::BadExtentHeader},
      {"more entries than max", ExtentNode(kBlock, max + 1, max, 0, {}), 0, MapBlockCheck::BadExtentHeader},
      {"no entries", ExtentNode(kBlock, 0, max, 0, {}), 0, MapBlockCheck::BadExtentHeader},
      {"zero length", ExtentNode(kBlock, 1, max, 0, {{0, 0, 2000}}), 0, MapBlockCheck::BadExtentHeader},
      {"overlapping", ExtentNode(kBlock, 2, max, 0, {{0, 8, 2000}, {4, 4, 2100}}), 0, MapBlockCheck::ExtentsOutOfOrder},
      {"extent past the volume", ExtentNode(kBlock, 1, max, 0, {{0, 8, 8190}}), 0, MapBlockCheck::PointerOutside},
      {"child above 2^32", ExtentNode(kBlock, 1, max, 1, {{0, 5, 1}}), 1, MapBlockCheck::PointerOutside},
      {"node shorter than max says", ExtentNode(60, 1, max, 0, {{0, 8, 2000}}), 0, MapBlockCheck::BadExtentHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A wanted depth of -1 accepts any depth, while 0 rejects a depth-1 node. In the overlap case
    // the first extent covers logical 0..7 and the next starts at 4.
    EXPECT_EQ(CheckExtentNode(c.node, max, c.depth, false, Rules()), c.expected);
  }
}

// Copies of indirect block 1317: transaction 5 (three pointers), 8 (five), 12 (zeroed, as a truncation would
// leave it) and an uncommitted 9; the home block holds four pointers.
class MapBlockJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Add order sets the journal positions: tid 5 is 0, 8 is 1, 9 is 2 and 12 is 3. blocks_[1] is
    // therefore the copy of tid 8.
    Add(5, Indirect({{0, 1318}, {1, 1319}, {2, 1320}}));
    Add(8, Indirect({{0, 1318}, {1, 1319}, {2, 1320}, {3, 1321}, {4, 1322}}));
    Add(9, Indirect({{0, 1500}}), false);
    Add(12, Indirect({}));
    index_ = JournalIndex(copies_, 0);
    home_ = Indirect({{0, 1318}, {1, 1319}, {2, 1320}, {3, 1321}});
  }
  void Add(uint32_t tid, const std::vector<uint8_t>& block, bool committed = true) {
    JournalCopy copy;
    copy.fsBlock = 1317;
    // The position is the index into blocks_, which the journal reader lambda looks up with at().
    copy.journalBlock = static_cast<uint32_t>(blocks_.size());
    copy.tid = tid;
    copy.committed = committed;
    blocks_.push_back(block);
    copies_.push_back(copy);
  }
  MapBlockRead Read(uint32_t inodeTid, std::vector<uint8_t>& out) {
    // Pre-filling with 0xFF shows whether ReadMapBlock wrote every byte. On refusal the test
    // expects all zeros.
    out.assign(kBlock, 0xFF);
    const ReadJournalBlockFn journal = [this](uint32_t logical, std::span<uint8_t> o) {
      std::copy(blocks_.at(logical).begin(), blocks_.at(logical).end(), o.begin());
      return true;
    };
    const ReadHomeBlockFn home = [this](uint64_t fsBlock, std::span<uint8_t> o) {
      // Only block 1317 can be read from home, and any other request fails.
      if (fsBlock != 1317) return false;
      std::copy(home_.begin(), home_.end(), o.begin());
      return true;
    };
    return ReadMapBlock(index_, journal, home, 1317, inodeTid, MapBlockKind::Indirect, 0, Rules(), out);
  }
  std::vector<std::vector<uint8_t>> blocks_;
  std::vector<JournalCopy> copies_;
  JournalIndex index_;
  std::vector<uint8_t> home_;
};

TEST_F(MapBlockJournal, TakesTheCopyThatGoesWithTheInodeElseTheHomeBlock) {
  std::vector<uint8_t> out;
  // Inode tid 8 matches the committed copy of 8 exactly. Tid 6 falls back to 5, the newest
  // committed copy not newer than it.
  MapBlockRead read = Read(8, out);
  EXPECT_EQ(read.source, MapBlockSource::JournalCopy);
  EXPECT_EQ(read.copy.tid, 8u);
  EXPECT_EQ(out, blocks_[1]);
  // Transaction 9 is uncommitted, so an inode of 10 still goes with the copy of 8.
  read = Read(10, out);
  EXPECT_EQ(read.copy.tid, 8u);
  read = Read(6, out);
  EXPECT_EQ(read.copy.tid, 5u);
  // The copy of 12 is zeroed: the home block serves.
  read = Read(12, out);
  EXPECT_EQ(read.source, MapBlockSource::Home);
  EXPECT_EQ(out, home_);
  // No copy as old as the inode: the home block, not a newer copy.
  read = Read(4, out);
  EXPECT_EQ(read.source, MapBlockSource::Home);
  EXPECT_EQ(out, home_);
}

TEST_F(MapBlockJournal, RefusesWhenNoVersionIsPlausible) {
  // Home now repeats 1318. With the only matching copy zeroed, nothing passes, and the check
  // reports the home block's failure.
  home_ = Indirect({{0, 1318}, {1, 1318}});  // reused since: one block twice
  std::vector<uint8_t> out;
  const MapBlockRead read = Read(12, out);
  EXPECT_EQ(read.source, MapBlockSource::None);
  EXPECT_EQ(read.check, MapBlockCheck::RepeatedPointer);
  EXPECT_EQ(out, std::vector<uint8_t>(kBlock, 0));
  // For tid 4 there is no older copy, and newer copies are not used, so the bad home block leaves
  // nothing.
  EXPECT_EQ(Read(4, out).source, MapBlockSource::None);
}

}  // namespace
}  // namespace sm::ext2
