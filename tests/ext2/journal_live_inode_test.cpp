// Tests of judging inode copies from the journal and of choosing the newest live copy of a deleted inode's slot.
#include "ext2/journal_live_inode.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr uint32_t kBlock = 1024;

// The fields a test sets; everything else of the record is zero.
struct InodeSpec {
  uint16_t mode = 0x81A4;  // regular file, 0644
  uint64_t size = 14;
  uint32_t dtime = 0;
  uint16_t links = 1;
  // Two 512-byte units make one 1 KiB block, which is exactly what the default 14-byte size needs.
  uint32_t blocks = 2;  // 512-byte units
  uint32_t flags = 0;
  // Only the first pointer is set; the other fourteen are zero-initialised.
  std::array<uint32_t, 15> block{{1304}};
  uint32_t generation = 0;
  uint32_t mtime = 1167854940;
};

// Writes the spec little-endian at the ext2 inode offsets and leaves every other byte zero. A
// record longer than 128 bytes gets 0xEE as its last byte, so tests comparing `raw` can tell the
// extra part was returned whole.
std::vector<uint8_t> InodeRecord(const InodeSpec& s, uint32_t size = 128) {
  std::vector<uint8_t> r(size);
  storeLe16(r, 0x00, s.mode);
  storeLe32(r, 0x04, static_cast<uint32_t>(s.size));
  storeLe32(r, 0x10, s.mtime);
  storeLe32(r, 0x14, s.dtime);
  storeLe16(r, 0x1A, s.links);
  storeLe32(r, 0x1C, s.blocks);
  storeLe32(r, 0x20, s.flags);
  for (size_t i = 0; i < 15; ++i) storeLe32(r, 0x28 + 4 * i, s.block[i]);
  storeLe32(r, 0x64, s.generation);
  // The size is split across two fields: for 0x1'0000'0010, 0x10 goes to 0x04 and the high word 1
  // goes to 0x6C.
  storeLe32(r, 0x6C, static_cast<uint32_t>(s.size >> 32));
  if (size > 128) r[size - 1] = 0xEE;  // a byte of the extra part, to see it come back
  return r;
}

// An extent root in i_block: header (magic, entries, max 4, depth), then 12-byte entries given as three words.
std::array<uint32_t, 15> ExtentRoot(uint16_t entries, uint16_t depth, std::vector<std::array<uint32_t, 3>> items,
                                    uint16_t magic = 0xF30A) {
  // Word 0 holds the magic in its low half and the entry count in its high half. Word 1 holds max
  // 4 and the depth. Word 2 stays zero. Entries fill words 3 onward, three words each, so the four
  // possible entries end exactly at word 14.
  std::array<uint32_t, 15> w{};
  w[0] = magic | (uint32_t{entries} << 16);
  w[1] = 4 | (uint32_t{depth} << 16);
  for (size_t k = 0; k < items.size(); ++k)
    for (size_t j = 0; j < 3; ++j) w[3 + 3 * k + j] = items[k][j];
  return w;
}

// The volume has 8192 blocks of 1 KiB and a first data block of 1, so pointers such as 9000, or an
// extent reaching 8199, fall outside it.
InodeCheckRules Rules() {
  InodeCheckRules rules;
  rules.blockSize = kBlock;
  rules.blocksCount = 8192;
  rules.firstDataBlock = 1;
  return rules;
}

// Decoding is checked both ways: a file keeps its 33-bit size, while a folder's size ignores the
// high word at 0x6C.
TEST(JournalInode, DecodesTheFieldsUndeleteNeeds) {
  InodeSpec s;
  s.size = 0x1'0000'0010;
  s.generation = 0xDEADBEEF;
  s.block[12] = 777;
  const JournalInodeFields f = DecodeJournalInode(InodeRecord(s));
  EXPECT_EQ(f.mode, 0x81A4);
  EXPECT_EQ(JournalInodeSize(f), 0x1'0000'0010u);
  EXPECT_EQ(f.linksCount, 1);
  EXPECT_EQ(f.blocksLow, 2u);
  EXPECT_EQ(f.block[0], 1304u);
  EXPECT_EQ(f.block[12], 777u);
  EXPECT_EQ(f.generation, 0xDEADBEEFu);
  EXPECT_EQ(f.mtime, 1167854940u);
  InodeSpec folder;
  folder.mode = 0x41ED;
  folder.size = 0x1'0000'0400;  // the high word is the directory ACL for folders
  EXPECT_EQ(JournalInodeSize(DecodeJournalInode(InodeRecord(folder))), 0x400u);
}

TEST(JournalInode, LivenessOfInodeCopies) {
  // Each case starts from the default live small file and changes only what its lambda sets, so
  // any verdict other than Live comes from those fields alone.
  const auto with = [](auto change) {
    InodeSpec s;
    change(s);
    return s;
  };
  const struct {
    const char* what;
    InodeSpec spec;
    InodeLiveness expected;
  } cases[] = {
      {"live small file", InodeSpec{}, InodeLiveness::Live},
      {"empty live file", with([](InodeSpec& s) { s.size = 0, s.blocks = 0, s.block = {}; }), InodeLiveness::Live},
      {"unused slot", with([](InodeSpec& s) { s.mode = 0; }), InodeLiveness::Unused},
      {"kernel-deleted", with([](InodeSpec& s) { s.links = 0, s.dtime = 1700000000, s.size = 0, s.block = {}; }),
       InodeLiveness::Unlinked},
      {"orphan: links 0, dtime holds the next orphan", with([](InodeSpec& s) { s.links = 0, s.dtime = 15; }),
       InodeLiveness::Unlinked},
      {"deletion time with links", with([](InodeSpec& s) { s.dtime = 1700000000; }), InodeLiveness::Deleted},
      {"fifo", with([](InodeSpec& s) { s.mode = 0x11A4; }), InodeLiveness::UnsupportedType},
      {"size without pointers", with([](InodeSpec& s) { s.block = {}; }), InodeLiveness::EmptyMap},
      {"pointer past the needed ones only", with([](InodeSpec& s) { s.block = {0, 0, 0, 0, 0, 1304}; }),
       InodeLiveness::EmptyMap},
      {"pointer outside the volume", with([](InodeSpec& s) { s.block[3] = 9000; }), InodeLiveness::PointerOutside},
      {"i_blocks zero", with([](InodeSpec& s) { s.blocks = 0; }), InodeLiveness::BlockCountOff},
      {"i_blocks far above the size", with([](InodeSpec& s) { s.blocks = 400; }), InodeLiveness::BlockCountOff},
      {"file with an indirect block", with([](InodeSpec& s) {
         // On 1 KiB blocks, 20000 bytes need 20 data blocks: twelve direct ones plus eight through
         // the indirect block 1317. That makes 21 blocks, which is 42 units.
         s.size = 20000, s.blocks = 42;
         for (uint32_t i = 0; i < 12; ++i) s.block[i] = 1305 + i;
         s.block[12] = 1317;
       }),
       InodeLiveness::Live},
      {"sparse file: only the indirect pointer",
       with([](InodeSpec& s) { s.size = 20000, s.blocks = 4, s.block = {}, s.block[12] = 1317; }), InodeLiveness::Live},
      {"folder of one block", with([](InodeSpec& s) { s.mode = 0x41ED, s.size = 1024; }), InodeLiveness::Live},
      {"folder of a part block", with([](InodeSpec& s) { s.mode = 0x41ED, s.size = 1000; }),
       InodeLiveness::FolderSizeOff},
      {"fast symbolic link",
       with([](InodeSpec& s) { s.mode = 0xA1FF, s.size = 11, s.blocks = 0, s.block = {0x6D6F682F}; }),
       InodeLiveness::Live},
      {"fast symbolic link without target", with([](InodeSpec& s) { s.mode = 0xA1FF, s.size = 0, s.blocks = 0; }),
       InodeLiveness::EmptyMap},
      {"extent leaf", with([](InodeSpec& s) {
         // Two extents: logical blocks 0 to 2 start at block 2000, and logical blocks 3 and 4
         // start at block 3000.
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(2, 0, {{0, 3, 2000}, {3, 2, 3000}});
       }),
       InodeLiveness::Live},
      {"unwritten extent", with([](InodeSpec& s) {
         // A length word above 32768 marks the extent unwritten; its length is the excess, here 5
         // blocks. Such an inode still counts as live.
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(1, 0, {{0, 32768 + 5, 2000}});
       }),
       InodeLiveness::Live},
      {"extent index", with([](InodeSpec& s) {
         // At depth 1 the entry is an index, and its second word, 2500, is the block of the leaf
         // below.
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(1, 1, {{0, 2500, 0}});
       }),
       InodeLiveness::Live},
      {"extents emptied by truncation",
       with([](InodeSpec& s) { s.flags = kInodeFlagExtents, s.block = ExtentRoot(0, 0, {}); }),
       InodeLiveness::EmptyMap},
      {"extent magic wrong", with([](InodeSpec& s) {
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(1, 0, {{0, 1, 2000}}, 0xF30B);
       }),
       InodeLiveness::BadExtentRoot},
      {"extents overlap", with([](InodeSpec& s) {
         // The first extent covers logical blocks 0 to 3, but the second starts at logical block
         // 2.
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(2, 0, {{0, 4, 2000}, {2, 2, 3000}});
       }),
       InodeLiveness::BadExtentRoot},
      {"extent past the volume", with([](InodeSpec& s) {
         // Ten blocks from 8190 run to 8199, past the 8192-block volume.
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(1, 0, {{0, 10, 8190}});
       }),
       InodeLiveness::PointerOutside},
      {"extent above 2^32", with([](InodeSpec& s) {
         // The high half of the second word carries the upper 16 bits of the start, so the extent
         // lies at 2^32 + 5.
         s.flags = kInodeFlagExtents, s.block = ExtentRoot(1, 0, {{0, 1 | (1u << 16), 5}});
       }),
       InodeLiveness::PointerOutside},
  };
  // Each case is judged under the same Rules(); on a mismatch, the verdict's text is printed next
  // to the case name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InodeLiveness got = CheckLiveInode(DecodeJournalInode(InodeRecord(c.spec)), Rules());
    EXPECT_EQ(got, c.expected) << InodeLivenessText(got);
  }
}

// A stand-in journal: copies of inode-table block 50 at journal blocks chosen by the test.
class InodeJournal {
 public:
  // Adds a copy of block 50 holding `records` at their offsets, as transaction `tid`.
  void AddCopy(uint32_t tid, const std::map<uint32_t, std::vector<uint8_t>>& records, bool committed = true) {
    // Every copy claims file-system block 50. Records are copied in at their offsets, so the slots
    // they do not cover stay zero.
    std::vector<uint8_t> block(kBlock);
    for (const auto& [offset, record] : records) std::copy(record.begin(), record.end(), block.begin() + offset);
    // Journal block numbers count up from 1 in the order copies are added, so `unreadable = {1}`
    // hits the first copy.
    const uint32_t journalBlock = static_cast<uint32_t>(blocks_.size()) + 1;
    blocks_[journalBlock] = block;
    JournalCopy copy;
    copy.fsBlock = 50;
    copy.journalBlock = journalBlock;
    copy.tid = tid;
    copy.committed = committed;
    copies_.push_back(copy);
  }
  // Builds a new index on every call, so only copies added before the call appear in it.
  JournalIndex Index() const { return JournalIndex(copies_, 0); }
  ReadJournalBlockFn Reader() const {
    // The lambda captures this, so the InodeJournal must outlive the reader. A read fails for a
    // journal block never added or listed in `unreadable`; otherwise a whole kBlock block is
    // copied into `out`.
    return [this](uint32_t logical, std::span<uint8_t> out) {
      const auto found = blocks_.find(logical);
      if (found == blocks_.end() || unreadable.count(logical)) return false;
      std::copy(found->second.begin(), found->second.end(), out.begin());
      return true;
    };
  }
  std::set<uint32_t> unreadable;

 private:
  std::map<uint32_t, std::vector<uint8_t>> blocks_;
  std::vector<JournalCopy> copies_;
};

// The slot is `offset` within table block 50, with records `inodeSize` bytes long. The generation
// says which file's copies are wanted.
LiveInodeRequest Request(uint32_t offset, uint32_t inodeSize, uint32_t generation) {
  LiveInodeRequest request;
  request.slot = {50, offset, inodeSize};
  request.generation = generation;
  request.rules = Rules();
  return request;
}

// Mirrors a kernel deletion: links, size, i_blocks and pointers are zeroed and dtime is set. The
// generation is kept, so the deleted copy still belongs to the same file.
InodeSpec Deleted(uint32_t generation) {
  InodeSpec s;
  s.links = 0, s.dtime = 1700000000, s.size = 0, s.blocks = 0, s.block = {}, s.generation = generation;
  return s;
}

InodeSpec Live(uint32_t generation, uint32_t firstBlock, uint64_t size = 14) {
  InodeSpec s;
  s.generation = generation, s.block[0] = firstBlock, s.size = size;
  return s;
}

// The deletion is the newest copy; before it the file grew. The newest live copy wins, not the oldest.
TEST(JournalLiveInode, TakesTheNewestLiveCopyBeforeTheDeletion) {
  // Offset 3 * inodeSize puts the record fourth in the block, at 384 or at 768, so both sizes fit
  // inside 1 KiB.
  for (uint32_t inodeSize : {128u, 256u}) {
    SCOPED_TRACE(inodeSize);
    const uint32_t offset = 3 * inodeSize;
    InodeJournal journal;
    journal.AddCopy(10, {{offset, InodeRecord(Live(7, 1300, 10), inodeSize)}});
    journal.AddCopy(11, {{offset, InodeRecord(Live(7, 1304, 14), inodeSize)}});
    journal.AddCopy(12, {{offset, InodeRecord(Deleted(7), inodeSize)}});
    const LiveInodeCopy found = FindLiveInodeCopy(journal.Index(), journal.Reader(), Request(offset, inodeSize, 7));
    ASSERT_EQ(found.result, LiveInodeResult::Found);
    EXPECT_EQ(found.copy.tid, 11u);
    EXPECT_EQ(found.fields.block[0], 1304u);
    EXPECT_EQ(found.raw, InodeRecord(Live(7, 1304, 14), inodeSize));
    // Only two copies are examined: the deletion at tid 12, then the live copy at tid 11, after
    // which the search stops without reading tid 10.
    EXPECT_EQ(found.copiesExamined, 2u);
  }
}

// Inode 13 held file A (generation 7), was freed, then reused by file B (generation 9), which was deleted too. The
// current generation says which file the slot's copies belong to: B's data never goes out under A's identity.
TEST(JournalLiveInode, GenerationKeepsAReusedInodeApart) {
  InodeJournal journal;
  journal.AddCopy(10, {{0, InodeRecord(Live(7, 1300))}});
  journal.AddCopy(11, {{0, InodeRecord(Deleted(7))}});
  // The slot is reused under generation 9 after A's deletion at tid 11.
  journal.AddCopy(12, {{0, InodeRecord(Live(9, 1400))}});
  journal.AddCopy(13, {{0, InodeRecord(Deleted(9))}});
  const auto index = journal.Index();
  LiveInodeCopy found = FindLiveInodeCopy(index, journal.Reader(), Request(0, 128, 9));
  ASSERT_EQ(found.result, LiveInodeResult::Found);
  EXPECT_EQ(found.copy.tid, 12u);
  found = FindLiveInodeCopy(index, journal.Reader(), Request(0, 128, 7));
  ASSERT_EQ(found.result, LiveInodeResult::Found);
  EXPECT_EQ(found.copy.tid, 10u);
  // No copy carries generation 8, though copies of other generations exist, so the result names
  // that case rather than NoCopies.
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), Request(0, 128, 8)).result,
            LiveInodeResult::OnlyOtherGeneration);

  // Which file a name seen in a directory copy of transaction T meant: the generation as of T.
  const InodeSlot slot{50, 0, 128};
  const struct {
    uint32_t tid;
    std::optional<uint32_t> generation;
  } asOf[] = {{5, std::nullopt}, {10, 7}, {11, 7}, {12, 9}, {20, 9}};
  for (const auto& c : asOf) EXPECT_EQ(GenerationAsOf(index, journal.Reader(), slot, kBlock, c.tid), c.generation);
}

TEST(JournalLiveInode, SaysWhyNothingWasFound) {
  InodeJournal journal;
  journal.AddCopy(10, {{0, InodeRecord(Deleted(7))}});
  // This copy sets only the slot at 128, so its slot at 0 is all zeros. It is also marked
  // uncommitted.
  journal.AddCopy(11, {{128, InodeRecord(Live(7, 1300))}}, /*committed=*/false);
  const auto index = journal.Index();
  // Neither copy holds a live record at offset 0: tid 10 is the deletion and tid 11 is zero there.
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), Request(0, 128, 7)).result, LiveInodeResult::NoLiveCopy);
  // The only live copy of the slot at 128 is in a transaction without commit.
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), Request(128, 128, 7)).result, LiveInodeResult::NoLiveCopy);
  LiveInodeRequest uncommitted = Request(128, 128, 7);
  // Allowing copies without a commit brings tid 11's live record into the search.
  uncommitted.includeUncommitted = true;
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), uncommitted).result, LiveInodeResult::Found);
  LiveInodeRequest elsewhere = Request(0, 128, 7);
  // No copy in the journal claims table block 51.
  elsewhere.slot.tableBlock = 51;
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), elsewhere).result, LiveInodeResult::NoCopies);
  // A 128-byte record at 1000 would end at 1128, past the 1 KiB block.
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), Request(1000, 128, 7)).result, LiveInodeResult::BadSlot);
  // A 64-byte slot is too small for an inode record.
  EXPECT_EQ(FindLiveInodeCopy(index, journal.Reader(), Request(0, 64, 7)).result, LiveInodeResult::BadSlot);
  // Journal block 1 holds the tid 10 copy. A reader that fails there turns the outcome into
  // Unreadable instead of NoLiveCopy.
  journal.unreadable = {1};
  EXPECT_EQ(FindLiveInodeCopy(journal.Index(), journal.Reader(), Request(0, 128, 7)).result,
            LiveInodeResult::Unreadable);
}

}  // namespace
}  // namespace sm::ext2
