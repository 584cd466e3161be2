// fixture_disk_test.cpp --- documents of every family carved back byte for byte from a disk of random bytes,
// zeros and decoys.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "fixtures/test_disks.h"
#include "platform/registry_store.h"
#include "raw/raw_scan.h"
#include "raw_fixture_disk.h"
#include "raw_test_support.h"

namespace sm::raw {
namespace {

using namespace sm::raw::testing;

class FixtureDiskTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  std::string out = env.File("out");
  std::vector<FixtureDocument> docs;
  size_t cutPng = 0;  // index of the truncated document

  void SetUp() override {
    if (sm::testing::RunCommand("command -v zip && command -v unzip && command -v python3 && command -v soffice") != 0)
      GTEST_SKIP() << "zip, unzip, python3 or soffice missing";
    std::filesystem::create_directories(env.File("work"));
    std::filesystem::create_directories(out);
    docs = MakeFixtureDocuments(env.File("work"));
    // Signatures off sector starts, and a PNG cut in its image data (what follows it is noise).
    docs.push_back({"off-sector.doc", OffSectorDecoy(docs[0].bytes, 100, 1), "", 0, false});
    const auto png = BuildPng(200, 150, 2);
    docs.push_back({"off-sector.png", OffSectorDecoy(png, 511, 3), "", 0, false});
    cutPng = docs.size();
    docs.push_back({"cut.png", {png.begin(), png.begin() + 20000}, "PNG", 0, false});
  }

  // Scans the image and checks every file written against the documents.
  void CarveAndCheck(const std::string& image, uint64_t sizeBytes, const char* layout) {
    env.UseDisks({image});
    RegistryStore().WriteValue("SV Windows\\Size", "Disk0", std::to_string(sizeBytes));
    RawScanSettings settings;
    settings.reader = &sm::testing::TestReader(0);
    settings.endSector = sizeBytes / 512;
    settings.destination = out;
    settings.selected.fill(true);
    const RawScanResult result = RunRawScan(settings, nullptr, nullptr);
    std::map<std::string, std::string> carvedAs;  // document name -> file name
    std::vector<std::string> strays;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const std::string file = entry.path().filename();
      const auto carved = ReadFileBytes(entry.path());
      bool matched = false;
      for (size_t i = 0; i < docs.size() && !matched; ++i) {
        if (i == cutPng) continue;
        if (carved == docs[i].bytes) {
          matched = true;
          carvedAs[docs[i].name] = file;
        }
      }
      if (!matched) strays.push_back(file);
    }
    size_t whole = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
      const FixtureDocument& d = docs[i];
      SCOPED_TRACE(d.name);
      if (i == cutPng || d.expectedType.empty()) {
        EXPECT_EQ(carvedAs.count(d.name), 0u);
        continue;
      }
      auto it = carvedAs.find(d.name);
      if (it == carvedAs.end()) {
        ADD_FAILURE() << "not carved whole (at sector " << d.sector << ")";
        continue;
      }
      ++whole;
      EXPECT_EQ(it->second.substr(it->second.find('.') + 1), d.expectedType) << it->second;
      if (d.isZip) {
        EXPECT_EQ(sm::testing::RunCommand("unzip -tq '" + out + "/" + it->second + "'"), 0);
      }
    }
    // The cut PNG comes back as the part its CRCs vouch for: everything before the chunk the cut falls in.
    ASSERT_EQ(strays.size(), 1u) << ::testing::PrintToString(strays);
    EXPECT_NE(strays[0].find(".PNG.partial"), std::string::npos) << strays[0];
    const auto partial = ReadFileBytes(out + "/" + strays[0]);
    EXPECT_GT(partial.size(), 8000u);
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), docs[cutPng].bytes.begin()));
    EXPECT_EQ(result.partialFiles.size(), 1u);
    uint64_t counted = 0;
    for (uint64_t c : result.counts) counted += c;
    EXPECT_EQ(counted, whole);
    std::cout << layout << ": " << whole << " documents carved whole, " << strays.size() << " partial\n";
  }
};

TEST_F(FixtureDiskTest, DocumentsInWindowsOfTheirOwn) {
  const std::string image = env.File("spaced.img");
  const uint64_t size = 48ull << 20;
  WriteFixtureImage(image, size, docs, [](size_t) { return 900; });
  CarveAndCheck(image, size, "documents 900 sectors apart");
}

// Several documents to a window, some straight after one another, some across window ends.
TEST_F(FixtureDiskTest, DocumentsCloseTogether) {
  const std::string image = env.File("packed.img");
  const uint64_t size = 32ull << 20;
  std::mt19937 rng(3);
  WriteFixtureImage(image, size, docs, [&](size_t i) { return i % 4 == 1 ? 0 : 1 + rng() % 40; });
  CarveAndCheck(image, size, "documents 0 to 40 sectors apart");
}

}  // namespace
}  // namespace sm::raw
