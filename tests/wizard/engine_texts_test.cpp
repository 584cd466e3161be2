// The texts the wizard and the command line give the engine's outcomes: the design's own, with their captions.
#include "wizard/engine_texts.h"

#include <gtest/gtest.h>

#include "disk/ext_superblock.h"
#include "platform/product.h"

namespace sm::wizard {
namespace {

// The not-installed problem carries the fixed product title as its caption. Both disk32 problems
// carry the caption "TEST". All three use the error icon.
TEST(EngineTextsTest, EnumerationProblemsAreSaidWithTheirCaptions) {
  struct Case {
    EnumerationProblem problem;
    const char* text;
    const char* caption;
  };
  const Case cases[] = {{EnumerationProblem::NotInstalled, "SV Not Installed properly", kFixedTitle},
                        {EnumerationProblem::Disk32Missing, "disk32.dll not found", "TEST"},
                        {EnumerationProblem::Disk32ExportMissing, "Readdisk32 function not found", "TEST"}};
  for (const Case& c : cases) {
    const MessageRequest m = EnumerationProblemMessage(c.problem);
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.caption, c.caption);
    EXPECT_EQ(m.icon, MessageIcon::Error);
  }
  EXPECT_EQ(PartitionsFoundText(3), "Partitions Found : 3");
  EXPECT_EQ(SearchPositionText(696, 1000), "Searching Partitions 696 / 1000");
  // Only part of the full-list message is checked, so the rest of its wording is not tied to this
  // test.
  EXPECT_NE(PartitionListFullText().find("the list is full"), std::string::npos);
}

// Unsupported features are named from the incompatible bits, and an unknown bit is shown by its
// hex value. For a missing superblock, a plain bad magic adds nothing, while any other refusal of
// the primary adds its reason in brackets. For out of memory, noTableHeld selects between the two
// texts.
TEST(OpenFailureTextTest, NamesTheFeaturesOrTheFieldThatRefusedTheVolume) {
  struct Case {
    ext2::OpenResult result;
    ext2::SuperblockCheck primaryCheck;
    uint32_t unsupported;
    const char* expected;
    bool noTableHeld = false;
  };
  const std::vector<Case> cases = {
      {ext2::OpenResult::UnsupportedFeatures, ext2::SuperblockCheck::UnsupportedFeatures,
       kIncompatInlineData | kIncompatEncrypt, "unsupported file-system features: inline_data, encrypt"},
      {ext2::OpenResult::UnsupportedFeatures, ext2::SuperblockCheck::UnsupportedFeatures, 0x80000000,
       "unsupported file-system features: incompat_0x80000000"},
      {ext2::OpenResult::NoSuperblock, ext2::SuperblockCheck::BadMagic, 0, "No valid superblock found"},
      {ext2::OpenResult::NoSuperblock, ext2::SuperblockCheck::InodesPerGroupTooLarge, 0,
       "No valid superblock found (the primary superblock was refused: a group has more inodes than its bitmap "
       "can describe)"},
      {ext2::OpenResult::NoDescriptors, ext2::SuperblockCheck::Accepted, 0, "No valid gdb found"},
      {ext2::OpenResult::OutOfMemory, ext2::SuperblockCheck::Accepted, 0,
       "can not allocate memory to read group Location", true},
      {ext2::OpenResult::OutOfMemory, ext2::SuperblockCheck::Accepted, 0, "can not allocate memory to read fat - 2"},
  };
  for (const Case& c : cases) {
    ext2::OpenOutcome outcome;
    outcome.result = c.result;
    outcome.primaryCheck = c.primaryCheck;
    outcome.unsupportedIncompat = c.unsupported;
    outcome.noTableHeld = c.noTableHeld;
    EXPECT_EQ(OpenFailureText(outcome), c.expected);
  }
}

// kIncompatReadable names twelve features in a fixed order, joined by comma and space. Read-only
// bit 0x400 is metadata_csum, an unknown read-only bit keeps its hex value, and no bits give an
// empty string.
TEST(FeatureNamesTest, EveryKnownBitHasItsToolName) {
  EXPECT_EQ(IncompatFeatureNames(kIncompatReadable),
            "filetype, needs_recovery, meta_bg, extent, 64bit, mmp, flex_bg, ea_inode, metadata_csum_seed, "
            "large_dir, inline_data, casefold");
  EXPECT_EQ(RoCompatFeatureNames(0x400 | 0x80000000), "metadata_csum, ro_compat_0x80000000");
  EXPECT_EQ(IncompatFeatureNames(0), "");
}

}  // namespace
}  // namespace sm::wizard
