// Tests of the 16-byte entry name: names held inline and on the heap read back byte for byte through copies,
// moves and assignments (each of which must leave its source and target whole), and compare as strings do.
#include "ext2/entry_name.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace sm::ext2 {
namespace {

TEST(EntryNameTest, EveryLengthSurvivesCopiesMovesAndAssignments) {
  const std::vector<std::string> texts = {
      "",
      "a",
      std::string("nul\0inside", 10),
      "fourteen_bytes",   // the longest held inline
      "fifteen__bytes.",  // the shortest on the heap
      std::string(255, 'x'),
      "caf\xC3\xA9 \xE2\x82\xAC.txt",
  };
  for (const std::string& text : texts) {
    const EntryName name(text);
    EXPECT_EQ(name.size(), text.size()) << text;
    EXPECT_EQ(name.view(), text) << text;
    EXPECT_EQ(name.c_str()[text.size()], '\0') << text;
    EntryName copy(name);
    EXPECT_EQ(copy.view(), text);
    EntryName moved(std::move(copy));
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from name is empty and usable
    copy = "reused after the move";
    EXPECT_EQ(copy.view(), "reused after the move");
    for (const std::string& other : texts) {
      EntryName target(other);
      target = name;
      EXPECT_EQ(target.view(), text) << other << " <- " << text;
      EntryName source(name);
      target = EntryName(other);
      target = std::move(source);
      EXPECT_EQ(target.view(), text) << other << " <- " << text;
      target = std::string_view(other);
      EXPECT_EQ(target.view(), other);
    }
    EntryName self(text);
    self = self;  // NOLINT: assigning a name to itself keeps it
    EXPECT_EQ(self.view(), text);
    self = self.view();  // from a view of its own bytes
    EXPECT_EQ(self.view(), text);
  }
}

TEST(EntryNameTest, ComparesJoinsAndConvertsAsAString) {
  const EntryName shortName("docs");
  const EntryName longName("a_rather_long_folder_name");
  EXPECT_TRUE(shortName == "docs");
  EXPECT_TRUE(std::string("docs") == shortName);
  EXPECT_FALSE(shortName == longName);
  EXPECT_TRUE(shortName != "doc");
  EXPECT_EQ(shortName + "/" + longName.str(), "docs/a_rather_long_folder_name");
  EXPECT_EQ("/" + shortName, "/docs");
  const std::string converted = longName;
  EXPECT_EQ(converted, "a_rather_long_folder_name");
  std::map<std::string, int> byName;
  byName[shortName] = 1;
  EXPECT_EQ(byName.count("docs"), 1u);
  EXPECT_LT(EntryName("abc"), "abd");
  EXPECT_EQ(sizeof(EntryName), 16u);
}

}  // namespace
}  // namespace sm::ext2
