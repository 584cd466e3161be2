// carve_test.cpp --- salvagemeister-cli carve, end to end on a fixture disk of documents of every family.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "disk/disk_store.h"
#include "disk/registry_text.h"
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
  uint64_t lastSector = 0;  // the sector after the last document

  void SetUp() override {
    if (RunCommand("command -v zip && command -v python3") != 0) GTEST_SKIP() << "zip or python3 missing";
    std::filesystem::create_directories(env.File("work"));
    docs = raw::testing::MakeFixtureDocuments(env.File("work"));
    raw::testing::WriteFixtureImage(image, 40ull << 20, docs, [](size_t i) { return 3 + i % 50; });
    lastSector = docs.back().sector + (docs.back().bytes.size() + 511) / 512;
  }
  int Carve(const std::string& args, std::string* output) {
    return RunCommand(cli + " --quiet --disk '" + image + "' carve " + args + " 2>&1", output);
  }
  const FixtureDocument& Doc(const std::string& name) const {
    for (const auto& d : docs)
      if (d.name == name) return d;
    throw std::runtime_error(name);
  }
  // The files of a folder by name, with their bytes.
  static std::map<std::string, std::vector<uint8_t>> Files(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      files[e.path().filename()] = raw::testing::ReadWhole(e.path());
    return files;
  }
};

// Every document comes back byte for byte under its own type's name; the decoys give nothing.
TEST_F(CarveCommandTest, EveryDocumentWholeWithItsType) {
  std::string output;
  ASSERT_EQ(Carve("--to '" + env.File("out") + "'", &output), 0) << output;
  std::map<std::string, int> expectedRows;
  for (const auto& d : docs) {
    if (d.expectedType.empty()) continue;
    ++expectedRows[d.isZip ? "ZIP" : d.expectedType];
  }
  EXPECT_EQ(output, "Total Word File(s) Recovered :  " + std::to_string(expectedRows["DOC"]) +
                        "\nTotal Excel File(s) Recovered :  " + std::to_string(expectedRows["XLS"]) +
                        "\nTotal PowerPoint File(s) Recovered :  " + std::to_string(expectedRows["PPT"]) +
                        "\nTotal Zip File(s) Recovered :  " + std::to_string(expectedRows["ZIP"]) +
                        "\nTotal JPEG File(s) Recovered :  " + std::to_string(expectedRows["JPG"]) +
                        "\nTotal PNG File(s) Recovered :  " + std::to_string(expectedRows["PNG"]) +
                        "\nTotal PDF File(s) Recovered :  " + std::to_string(expectedRows["PDF"]) + "\n");
  auto files = Files(env.File("out"));
  size_t matched = 0;
  for (const auto& d : docs) {
    if (d.expectedType.empty()) continue;
    SCOPED_TRACE(d.name);
    auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.second == d.bytes; });
    ASSERT_NE(it, files.end());
    EXPECT_EQ(it->first.substr(it->first.find('.') + 1), d.expectedType);
    ++matched;
  }
  EXPECT_EQ(files.size(), matched);
}

// The disk description store may still hold the size of a smaller disk that had this number: the scan goes by
// the device's own size and finds every document.
TEST_F(CarveCommandTest, AStaleSizeInTheDiskStoreDoesNotShortenTheScan) {
  WriteRegistryText(kSizeKey, "Disk0", std::to_string(1 << 20));
  std::string output;
  ASSERT_EQ(Carve("--to '" + env.File("out") + "'", &output), 0) << output;
  size_t expected = 0;
  for (const auto& d : docs) expected += d.expectedType.empty() ? 0 : 1;
  EXPECT_EQ(Files(env.File("out")).size(), expected) << output;
}

TEST_F(CarveCommandTest, TypesChooseTheRowsAndTheSequenceIsShared) {
  std::string output;
  ASSERT_EQ(Carve("--to '" + env.File("out") + "' --types zip,pdf --tsv", &output), 0) << output;
  size_t zips = 0, pdfs = 0, place = 0;
  std::vector<std::string> expected;
  for (const auto& d : docs) {
    if (d.expectedType.empty()) continue;
    ++place;  // every document found takes a number, written or not
    if (d.isZip || d.expectedType == "PDF")
      expected.push_back(d.expectedType + std::to_string(place) + "." + d.expectedType);
    zips += d.isZip;
    pdfs += d.expectedType == "PDF";
  }
  EXPECT_EQ(output, "ZIP\t" + std::to_string(zips) + "\nPDF\t" + std::to_string(pdfs) + "\n");
  auto files = Files(env.File("out"));
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(files["ZIP1.ZIP"], Doc("folder.zip").bytes);
}

// The range ends inside a document: it is written as NAME.partial, named in the summary, not counted, exit 3.
TEST_F(CarveCommandTest, ADocumentCutByTheRangeIsPartial) {
  const FixtureDocument& word = Doc("word-large.doc");
  const uint64_t end = word.sector + 20;
  std::string output;
  ASSERT_EQ(Carve("--to '" + env.File("out") + "' --types doc --start " + std::to_string(word.sector) + " --end " +
                      std::to_string(end),
                  &output),
            3)
      << output;
  EXPECT_EQ(output,
            "Total Word File(s) Recovered :  0\n"
            "Partial file(s), cut short and not counted above :  1\n"
            "  " +
                env.File("out") + "/DOC1.DOC.partial\n");
  auto files = Files(env.File("out"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, std::vector<uint8_t>(word.bytes.begin(), word.bytes.begin() + 20 * 512));
}

// A destination that fills up: the files that do not fit are named as failed, not counted, and leave no stub.
TEST_F(CarveCommandTest, FilesThatCannotBeWrittenAreFailedAndNamed) {
  std::string output;
  // ulimit -f counts 1024-byte blocks; with SIGXFSZ ignored a write past it fails as on a full disk.
  const int status = RunCommand("trap '' XFSZ; ulimit -f 64; " + cli + " --quiet --disk '" + image +
                                    "' carve --types zip --to '" + env.File("out") + "' 2>&1",
                                &output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("File(s) that could not be written :  "), std::string::npos) << output;
  EXPECT_NE(output.find("/ZIP2.ZIP: "), std::string::npos) << output;  // bigfolder.zip is above 64 KiB
  auto files = Files(env.File("out"));
  EXPECT_EQ(files.count("ZIP2.ZIP"), 0u);
  size_t whole = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_LE(bytes.size(), 64u * 1024);
    const bool isDoc = std::any_of(docs.begin(), docs.end(), [&](const auto& d) { return d.bytes == bytes; });
    EXPECT_TRUE(isDoc);
    ++whole;
  }
  EXPECT_NE(output.find("Total Zip File(s) Recovered :  " + std::to_string(whole) + "\n"), std::string::npos) << output;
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
      {to + " --types doc,gif", 2, "--types takes doc,xls,ppt,zip,jpg,png,pdf separated by commas, not 'gif'"},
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
