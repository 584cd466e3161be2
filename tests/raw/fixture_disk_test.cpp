// fixture_disk_test.cpp --- real ZIP archives and OLE2 documents carved back from a disk of random bytes.
#include <gtest/gtest.h>

#include <cstring>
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

struct Outcome {
  std::string file;  // carved file name, empty when none starts with the document
  bool whole = false;
  bool unzipOk = false;
};

class FixtureDiskTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env;
  std::string out = env.File("out");
  std::vector<FixtureDocument> docs;
  std::vector<std::string> strays;  // carved files that begin with no document

  void SetUp() override {
    if (sm::testing::RunCommand("command -v zip && command -v unzip") != 0) GTEST_SKIP() << "zip/unzip missing";
    std::filesystem::create_directories(env.File("work"));
    std::filesystem::create_directories(out);
    docs = MakeFixtureDocuments(env.File("work"));
  }

  std::map<std::string, Outcome> Carve(const std::string& image, uint64_t sizeBytes) {
    env.UseDisks({image});
    RegistryStore().WriteValue("SV Windows\\Size", "Disk0", std::to_string(sizeBytes));
    RawScanSettings settings;
    settings.reader = &sm::testing::TestReader(0);
    settings.endSector = sizeBytes / 512;
    settings.destination = out;
    settings.selected = {true, true, true, true};
    RunRawScan(settings, nullptr, nullptr);
    std::map<std::string, Outcome> outcomes;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const auto carved = ReadFileBytes(entry.path());
      bool matched = false;
      for (const auto& d : docs) {
        const size_t prefix = std::min<size_t>({d.bytes.size(), carved.size(), 10240});
        if (std::memcmp(carved.data(), d.bytes.data(), prefix) != 0) continue;
        matched = true;
        Outcome& o = outcomes[d.name];
        o.file = entry.path().filename();
        o.whole = carved.size() >= d.bytes.size() && std::equal(d.bytes.begin(), d.bytes.end(), carved.begin());
        if (d.isZip) o.unzipOk = sm::testing::RunCommand("unzip -tq '" + entry.path().string() + "'") == 0;
      }
      if (!matched) strays.push_back(entry.path().filename());
    }
    return outcomes;
  }

  void Report(const char* layout, const std::map<std::string, Outcome>& outcomes) {
    int whole = 0;
    std::cout << layout << ":\n";
    for (const auto& d : docs) {
      auto it = outcomes.find(d.name);
      const Outcome o = it == outcomes.end() ? Outcome{} : it->second;
      whole += o.whole;
      std::cout << "  " << d.name << " (" << d.bytes.size() << " bytes at sector " << d.sector
                << "): " << (o.file.empty() ? "not found" : o.file)
                << (o.whole          ? ", whole"
                    : o.file.empty() ? ""
                                     : ", cut")
                << (d.isZip && !o.file.empty() ? (o.unzipOk ? ", unzip -t passes" : ", unzip -t fails") : "") << "\n";
    }
    std::cout << "  " << whole << " of " << docs.size() << " documents whole\n";
  }

  static std::string Extension(const std::string& file) { return file.substr(file.size() - 3); }
};

// Each document alone in its windows: every archive the ZIP row can find comes back and tests clean, every
// OLE2 document is written from its first sector with the type the rules give it.
TEST_F(FixtureDiskTest, DocumentsInWindowsOfTheirOwn) {
  const std::string image = env.File("spaced.img");
  const uint64_t size = 24ull << 20;
  WriteFixtureImage(image, size, docs, [](size_t) { return 900; });
  auto outcomes = Carve(image, size);
  Report("documents 900 sectors apart", outcomes);
  EXPECT_TRUE(strays.empty()) << strays.front();
  for (const auto& d : docs) {
    SCOPED_TRACE(d.name);
    auto it = outcomes.find(d.name);
    if (d.expectedType.empty()) {
      EXPECT_EQ(it, outcomes.end());
      continue;
    }
    ASSERT_NE(it, outcomes.end());
    EXPECT_EQ(Extension(it->second.file), d.expectedType);
    if (d.isZip) {
      EXPECT_TRUE(it->second.whole);
      EXPECT_TRUE(it->second.unzipOk);
    }
  }
}

// Documents close together, several to a window: measured and reported; every file written still begins
// where a document begins.
TEST_F(FixtureDiskTest, DocumentsCloseTogether) {
  const std::string image = env.File("packed.img");
  const uint64_t size = 16ull << 20;
  std::mt19937 rng(3);
  WriteFixtureImage(image, size, docs, [&](size_t) { return 1 + rng() % 40; });
  auto outcomes = Carve(image, size);
  Report("documents 1 to 40 sectors apart", outcomes);
  EXPECT_TRUE(strays.empty());
  EXPECT_FALSE(outcomes.empty());
}

}  // namespace
}  // namespace sm::raw
