// carve_test.cpp --- salvagemeister-cli carve, end to end on a fixture disk of real documents.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/fixture_env.h"
#include "raw/raw_fixture_disk.h"

namespace sm::testing {
namespace {

using sm::raw::testing::FixtureDocument;

class CarveCommandTest : public ::testing::Test {
 protected:
  TestEnvironment env;
  std::string cli = BuildDir() + "/src/cli/salvagemeister-cli";
  std::string image = env.File("disk.img");
  std::vector<FixtureDocument> docs;

  void SetUp() override {
    if (RunCommand("command -v zip && command -v unzip") != 0) GTEST_SKIP() << "zip/unzip missing";
    std::filesystem::create_directories(env.File("work"));
    docs = raw::testing::MakeFixtureDocuments(env.File("work"));
    raw::testing::WriteFixtureImage(image, 16ull << 20, docs, [](size_t) { return 900; });
  }
  int Carve(const std::string& args, std::string* output) {
    return RunCommand(cli + " --quiet --disk '" + image + "' carve " + args + " 2>&1", output);
  }
};

TEST_F(CarveCommandTest, ZipArchivesOnlyWithTotals) {
  std::string output;
  ASSERT_EQ(Carve("--to '" + env.File("out") + "' --types zip", &output), 0) << output;
  EXPECT_EQ(output, "Total Zip File(s) Recovered :  5\n");
  // The ZIP names carry the sequence shared with the documents of other types.
  for (const char* name : {"ZIP1.ZIP", "ZIP2.ZIP", "ZIP3.ZIP", "ZIP4.ZIP", "ZIP10.ZIP"})
    EXPECT_TRUE(std::filesystem::exists(env.File("out/") + name)) << name;
  EXPECT_FALSE(std::filesystem::exists(env.File("out/DOC5.DOC")));
  const auto carved = raw::testing::ReadWhole(env.File("out/ZIP2.ZIP"));
  const auto& original = docs[1].bytes;  // bigfolder.zip
  ASSERT_GE(carved.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), carved.begin()));
  EXPECT_EQ(RunCommand("unzip -tq '" + env.File("out/ZIP2.ZIP") + "'"), 0);
}

TEST_F(CarveCommandTest, AllTypesOfASectorRange) {
  // docs[5] (word-small.doc) to docs[7] (book-dir-first.xls).
  const std::string range =
      " --start " + std::to_string(docs[5].sector) + " --end " + std::to_string(docs[7].sector + 30);
  std::string output;
  ASSERT_EQ(Carve("--to '" + env.File("out") + "'" + range, &output), 0) << output;
  EXPECT_EQ(output,
            "Total Word File(s) Recovered :  2\n"
            "Total Excel File(s) Recovered :  1\n"
            "Total PowerPoint File(s) Recovered :  0\n"
            "Total Zip File(s) Recovered :  0\n");
  EXPECT_TRUE(std::filesystem::exists(env.File("out/DOC1.DOC")));
  EXPECT_TRUE(std::filesystem::exists(env.File("out/XLS3.XLS")));
}

TEST_F(CarveCommandTest, BadUsage) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const std::string to = " --to '" + env.File("out") + "'";
  const Case cases[] = {
      {"--types doc", 2, "carve needs --to DIR"},
      {to + " --types doc,pdf", 2, "not 'pdf'"},
      {to + " --start 5", 2, "--start and --end go together"},
      {to + " --start 9 --end 9", 1, "Start sector should be less than End sector"},
      {" --to '" + env.File("missing/deeper") + "'", 1, "Unable to Create Directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    EXPECT_EQ(Carve(c.args, &output), c.status);
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace sm::testing
