// Tests of the inline-data decoder on records built by hand: the attribute area's rules and its bounds.
#include "ext2/inline_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// A 256-byte record with i_block full of 'b' and, when `value` is given, a system.data attribute holding it.
std::vector<uint8_t> Record(const std::string* value, uint16_t extra = 32) {
  std::vector<uint8_t> r(256, 0);
  std::fill(r.begin() + 40, r.begin() + 100, uint8_t{'b'});
  storeLe16(r, 128, extra);
  if (value == nullptr) return r;
  const size_t header = 128 + extra;
  storeLe32(r, header, 0xEA020000);
  const size_t entry = header + 4;
  r[entry] = 4;                 // name length
  r[entry + 1] = 7;             // system.
  storeLe16(r, entry + 2, 24);  // the value right after this entry (16 + "data" + the 4-byte end mark)
  storeLe32(r, entry + 8, static_cast<uint32_t>(value->size()));
  const std::string name = "data";
  std::copy(name.begin(), name.end(), r.begin() + entry + 16);
  std::copy(value->begin(), value->end(), r.begin() + entry + 24);
  return r;
}

TEST(InlineDataTest, IBlockThenTheAttributesValue) {
  const std::string value = "the rest of the file";
  const auto data = DecodeInlineData(Record(&value));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), std::string(60, 'b') + value);
  const auto alone = DecodeInlineData(Record(nullptr));
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->size(), 60u) << "no attribute magic: i_block alone";
  EXPECT_EQ(DecodeInlineData(std::vector<uint8_t>(128, 0))->size(), 60u) << "a 128-byte record has no attributes";
}

TEST(InlineDataTest, AttributeAreasThatBreakTheirRulesAreRefused) {
  const std::string value = "tail";
  const struct {
    const char* name;
    size_t offset;
    uint32_t word;
    int width;
  } cases[] = {
      {"extra size past the record", 128, 200, 2},
      {"extra size not a multiple of four", 128, 30, 2},
      {"value offset past the record", 128 + 32 + 4 + 2, 0xFFFF, 2},
      {"value size past the record", 128 + 32 + 4 + 8, 1000, 4},
      {"value in another inode", 128 + 32 + 4 + 4, 12, 4},
      {"name running past the record", 128 + 32 + 4, 0xFF, 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> r = Record(&value);
    if (c.width == 1) r[c.offset] = static_cast<uint8_t>(c.word);
    if (c.width == 2) storeLe16(r, c.offset, static_cast<uint16_t>(c.word));
    if (c.width == 4) storeLe32(r, c.offset, c.word);
    EXPECT_FALSE(DecodeInlineData(r)) << c.name;
  }
  EXPECT_FALSE(DecodeInlineData(std::vector<uint8_t>(90, 0))) << "shorter than i_block's end";
}

}  // namespace
}  // namespace sm::ext2
