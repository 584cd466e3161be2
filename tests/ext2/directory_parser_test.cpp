// Tests of the directory-block parser on hand-built blocks: the end conditions, name copies and rec_len steps.
#include "ext2/directory_parser.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// Writes one entry at `offset` of `block`; the name is written only as far as the block goes.
void PutEntry(std::vector<uint8_t>& block, size_t offset, uint32_t inode, uint16_t recLen, uint8_t nameLen,
              uint8_t fileType, const std::string& name) {
  // The inode is stored without a bound check, so a caller must keep offset + 4 within the block;
  // the later fields and the name are clipped so that edge cases can place an entry whose header
  // or name would cross the block's end.
  storeLe32(block, offset, inode);
  // The test is offset + 6 <= size because rec_len takes bytes offset + 4 and offset + 5.
  if (offset + 6 <= block.size()) storeLe16(block, offset + 4, recLen);
  if (offset + 6 < block.size()) block[offset + 6] = nameLen;
  if (offset + 7 < block.size()) block[offset + 7] = fileType;
  for (size_t i = 0; i < name.size() && offset + 8 + i < block.size(); ++i) block[offset + 8 + i] = name[i];
}

// One parse's result: the names in the order the callback received them, and the reason the parser
// stopped.
struct Parsed {
  std::vector<std::string> names;
  BlockParseEnd end;
};

Parsed Parse(const std::vector<uint8_t>& block, const std::atomic<bool>* stop = nullptr) {
  Parsed parsed;
  // The callback sees only the entries the parser accepts, so skipped or rejected entries never
  // appear in names.
  parsed.end = ParseDirectoryBlock(block, stop, [&](const DirectoryEntry& e) { parsed.names.push_back(e.name); });
  return parsed;
}

TEST(DirectoryParserTest, EndConditions) {
  // what is streamed into each failure message, so a failing case can be identified within the
  // loop.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> build;
    std::vector<std::string> names;
    BlockParseEnd end;
  };
  // Each block is 1024 bytes, so every chain of rec_len values ends at 1024; the rec_len 1022 case
  // leaves 2 bytes at offset 1022, too few for a 4-byte inode, so it expects InodeOutside.
  const std::vector<Case> cases = {
      {"a full block ends at its end",
       [](auto& b) {
         PutEntry(b, 0, 2, 12, 1, 2, ".");
         // 12 + 1012 = 1024, so the second entry ends exactly at the block's end.
         PutEntry(b, 12, 2, 1012, 2, 2, "..");
       },
       {".", ".."},
       BlockParseEnd::OffsetAtBlockEnd},
      {"an unused first slot, as a deletion leaves it, is stepped over",
       [](auto& b) {
         // Inode 0 marks the slot as unused; its rec_len of 16 still carries the parser to offset
         // 16, and 16 + 1008 = 1024.
         PutEntry(b, 0, 0, 16, 4, 1, "gone");
         PutEntry(b, 16, 12, 1008, 4, 1, "kept");
       },
       {"kept"},
       BlockParseEnd::OffsetAtBlockEnd},
      {"unused slots anywhere are stepped over",
       [](auto& b) {
         PutEntry(b, 0, 12, 16, 1, 1, "a");
         PutEntry(b, 16, 0, 16, 1, 1, "b");
         // 16 + 16 + 992 = 1024: the unused middle slot still chains its neighbours together.
         PutEntry(b, 32, 14, 992, 1, 1, "c");
       },
       {"a", "c"},
       BlockParseEnd::OffsetAtBlockEnd},
      {"rec_len shorter than an entry's header",
       [](auto& b) {
         PutEntry(b, 0, 12, 16, 1, 1, "a");
         // A rec_len of 4 is shorter than the 8-byte header of inode, rec_len, name_len and file
         // type, so parsing stops after "a".
         PutEntry(b, 16, 0, 4, 1, 1, "b");
       },
       {"a"},
       BlockParseEnd::RecLenTooSmall},
      {"inode with all bits set",
       [](auto& b) { PutEntry(b, 0, 0xFFFFFFFF, 1024, 1, 1, "x"); },
       {},
       BlockParseEnd::InodeAllOnes},
      {"rec_len 0 ends after the entries before it",
       [](auto& b) {
         PutEntry(b, 0, 12, 16, 1, 1, "a");
         // Without the RecLenZero stop, a rec_len of 0 would leave the offset at 16 forever.
         PutEntry(b, 16, 13, 0, 1, 1, "b");
       },
       {"a"},
       BlockParseEnd::RecLenZero},
      {"rec_len larger than the block",
       [](auto& b) { PutEntry(b, 0, 12, 1025, 1, 1, "a"); },
       {},
       BlockParseEnd::RecLenTooLarge},
      {"rec_len of exactly the block is taken",
       [](auto& b) { PutEntry(b, 0, 12, 1024, 1, 1, "a"); },
       {"a"},
       BlockParseEnd::OffsetAtBlockEnd},
      {"name_len 0", [](auto& b) { PutEntry(b, 0, 12, 1024, 0, 1, ""); }, {}, BlockParseEnd::NameLenZero},
      {"an entry whose rec_len field would reach the last byte",
       [](auto& b) {
         // The next offset is 1019. The inode written by the next line fits in bytes 1019 to 1022,
         // but the rec_len field would need bytes 1023 and 1024.
         PutEntry(b, 0, 12, 1019, 1, 1, "a");
         storeLe32(b, 1019, 13);
       },
       {"a"},
       BlockParseEnd::RecLenOutside},
      {"an entry whose name would start at the block's end",
       [](auto& b) {
         // The next offset is 1016. That entry's 8-byte header ends at 1024, so its name would
         // start at the block's end.
         PutEntry(b, 0, 12, 1016, 1, 1, "a");
         PutEntry(b, 1016, 13, 8, 1, 1, "");
       },
       {"a"},
       BlockParseEnd::NameOutside},
      {"rec_len running past the block's end from a later entry",
       [](auto& b) {
         PutEntry(b, 0, 12, 1000, 1, 1, "a");
         // The entry at 1000 claims 32 bytes: 1000 + 32 = 1032 > 1024.
         PutEntry(b, 1000, 13, 32, 1, 1, "b");
       },
       {"a"},
       BlockParseEnd::RecLenTooLarge},
      {"an offset two bytes before the end cannot hold an inode",
       [](auto& b) { PutEntry(b, 0, 12, 1022, 1, 1, "a"); },
       {"a"},
       BlockParseEnd::InodeOutside},
      {"a name running to the block's end keeps its last byte",
       [](auto& b) {
         PutEntry(b, 0, 12, 900, 1, 1, "a");
         // The name starts at 908 and the block ends at 1024, so only 116 of the 124 x's are
         // written, and name_len 255 asks for more. The case expects the name to be cut at the
         // block's end, not at name_len.
         PutEntry(b, 900, 13, 124, 255, 1, std::string(124, 'x'));
         // Marking the block's last byte shows that the cut name keeps that byte (115 x's plus
         // "z").
         b.back() = 'z';
       },
       {"a", std::string(115, 'x') + "z"},
       BlockParseEnd::OffsetAtBlockEnd},
      {"a NUL ends the name",
       [](auto& b) { PutEntry(b, 0, 12, 1024, 5, 1, std::string("ab\0cd", 5)); },
       {"ab"},
       BlockParseEnd::OffsetAtBlockEnd},
  };
  for (const Case& c : cases) {
    // A fresh zeroed block for each case, so bytes from one case cannot leak into the next, and
    // every byte past the last entry reads as 0.
    std::vector<uint8_t> block(1024, 0);
    c.build(block);
    const Parsed parsed = Parse(block);
    EXPECT_EQ(parsed.names, c.names) << c.what;
    EXPECT_EQ(parsed.end, c.end) << c.what;
  }
}

TEST(DirectoryParserTest, StopRequestEndsBeforeTheNextEntry) {
  std::vector<uint8_t> block(1024, 0);
  PutEntry(block, 0, 12, 16, 1, 1, "a");
  PutEntry(block, 16, 13, 1008, 1, 1, "b");
  std::atomic<bool> stop{false};
  std::vector<std::string> names;
  const auto end = ParseDirectoryBlock(block, &stop, [&](const DirectoryEntry& e) {
    names.push_back(e.name);
    // Setting the flag inside the callback for "a" means the parser must check it before it
    // delivers "b", even though "b" is a valid entry.
    stop = true;
  });
  EXPECT_EQ(end, BlockParseEnd::StopRequested);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
}

TEST(DirectoryParserTest, DecodesEntryFields) {
  // A 2048-byte block with an inode above 65535 checks that the block size comes from the buffer
  // and that all 32 bits of the inode are decoded.
  std::vector<uint8_t> block(2048, 0);
  PutEntry(block, 0, 70000, 2048, 4, 5, "pipe");
  std::vector<DirectoryEntry> entries;
  // The end reason is not checked here; only the decoded fields are.
  ParseDirectoryBlock(block, nullptr, [&](const DirectoryEntry& e) { entries.push_back(e); });
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].inode, 70000u);
  EXPECT_EQ(entries[0].recLen, 2048);
  EXPECT_EQ(entries[0].nameLen, 4);
  EXPECT_EQ(entries[0].fileType, 5);
  EXPECT_EQ(entries[0].name, "pipe");
}

}  // namespace
}  // namespace sm::ext2
