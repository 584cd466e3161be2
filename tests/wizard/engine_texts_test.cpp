// The texts the wizard and the command line give the engine's outcomes: the design's own, with their captions.
#include "wizard/engine_texts.h"

#include <gtest/gtest.h>

#include "platform/product.h"

namespace sm::wizard {
namespace {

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
  EXPECT_STREQ(OpenFailureText(ext2::OpenResult::NoSuperblock), "No valid superblock found");
  EXPECT_STREQ(OpenFailureText(ext2::OpenResult::NoDescriptors), "No valid gdb found");
  EXPECT_EQ(PartitionsFoundText(3), "Partitions Found : 3");
  EXPECT_EQ(SearchPositionText(696, 1000), "Searching Partitions 696 / 1000");
  EXPECT_NE(PartitionListFullText().find("the list is full"), std::string::npos);
}

}  // namespace
}  // namespace sm::wizard
