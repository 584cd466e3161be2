// raw_scan_bench.cpp --- the raw scan of a 2 GiB disk for every type against `cat IMAGE > /dev/null` and
// `photorec /cmd` (Debian testdisk), measured in the same run on the same image.
//
// Every 32 MiB of the image begins with 16 MiB of random bytes among which the fixture's documents of every
// family (OLE2, ZIP with Office Open XML and OpenDocument, JPEG, PNG, PDF) lie at sector starts, cycling through
// the list; the rest is holes. A tool's result is the number of files it wrote that equal a placed document
// byte for byte. Usage:
//   raw_scan_bench [IMAGE]   (default $TMPDIR/raw_scan_bench.img, made afresh, kept afterwards)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "fixtures/fixture_env.h"
#include "partition/disk_context.h"
#include "platform/disk_list.h"
#include "raw/raw_fixture_disk.h"
#include "raw/raw_scan.h"

namespace {

constexpr uint64_t kImageBytes = 2ull << 30;
constexpr uint64_t kRegionBytes = 32ull << 20;
constexpr uint64_t kDataBytes = 16ull << 20;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::vector<sm::raw::testing::FixtureDocument> Documents(const std::string& work) {
  std::filesystem::create_directories(work);
  std::vector<sm::raw::testing::FixtureDocument> docs;
  for (auto& d : sm::raw::testing::MakeFixtureDocuments(work))
    if (!d.expectedType.empty()) docs.push_back(std::move(d));
  // More photos, since they are what people lose most.
  for (uint32_t i = 0; i < 6; ++i)
    docs.push_back({"photo" + std::to_string(i) + ".jpg",
                    sm::raw::testing::PhotoWithThumbnail(work, 400 + 64 * i, 300 + 32 * i, 900 + i, i % 2 == 1), "JPG",
                    0, false});
  return docs;
}

// Places the documents, cycling through the list, and returns how many were placed.
size_t MakeImage(const std::string& image, const std::vector<sm::raw::testing::FixtureDocument>& docs) {
  sm::testing::CreateSparseImage(image, kImageBytes);
  std::mt19937 rng(7);
  uint32_t seed = 1000;
  size_t next = 0, placed = 0;
  for (uint64_t region = 0; region < kImageBytes; region += kRegionBytes) {
    sm::testing::WriteBytesAt(image, region, sm::raw::testing::NoiseBytes(kDataBytes, seed++));
    uint64_t offset = region + 4096;
    for (;;) {
      const auto& d = docs[next % docs.size()];
      if (offset + d.bytes.size() > region + kDataBytes) break;
      sm::testing::WriteBytesAt(image, offset, d.bytes);
      offset += (d.bytes.size() + 511) / 512 * 512 + 512 * (rng() % 64);
      ++next;
      ++placed;
    }
  }
  return placed;
}

// Files below `folder` that equal one of the documents.
size_t ExactFiles(const std::string& folder, const std::multimap<uint64_t, const std::vector<uint8_t>*>& byHash,
                  size_t* files) {
  size_t exact = 0;
  *files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    ++*files;
    const auto bytes = sm::raw::testing::ReadWhole(e.path());
    auto [from, to] = byHash.equal_range(Fnv(bytes));
    for (auto it = from; it != to; ++it)
      if (*it->second == bytes) {
        ++exact;
        break;
      }
  }
  return exact;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string image = argc > 1 ? argv[1] : tmp + "/raw_scan_bench.img";
  const auto docs = Documents(tmp + "/raw_scan_bench.work");
  std::multimap<uint64_t, const std::vector<uint8_t>*> byHash;
  for (const auto& d : docs) byHash.emplace(Fnv(d.bytes), &d.bytes);
  // Made afresh every run: archives made by zip carry the times of their files, so documents made now would not
  // equal those of an image made earlier.
  const size_t placed = MakeImage(image, docs);
  std::printf("made %s: %llu MiB, %zu documents placed\n", image.c_str(),
              static_cast<unsigned long long>(kImageBytes >> 20), placed);
  sm::SetDiskListOverride({image});
  const double mib = static_cast<double>(kImageBytes) / (1 << 20);
  // Outputs go to memory when it is there, so that both carvers write at the same (high) speed.
  const std::string outRoot = std::filesystem::exists("/dev/shm") ? "/dev/shm" : tmp;

  sm::testing::RunCommand("cat '" + image + "' > /dev/null");  // warm the page cache for every reader
  const double cat = Seconds([&] { sm::testing::RunCommand("cat '" + image + "' > /dev/null"); });

  const std::string out = outRoot + "/raw_scan_bench.out";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  sm::raw::RawScanSettings settings;
  auto disk = sm::OpenDiskContext(0, sm::DiskOpening{});
  settings.reader = &disk->reader();
  settings.endSector = kImageBytes / 512;
  settings.destination = out;
  settings.selected.fill(true);
  sm::raw::RawScanResult result;
  // The same scan with no type selected measures every document and writes none: the cost of the search alone.
  settings.selected.fill(false);
  const double measureOnly = Seconds([&] { result = sm::raw::RunRawScan(settings, nullptr, nullptr); });
  settings.selected.fill(true);
  const double scan = Seconds([&] { result = sm::raw::RunRawScan(settings, nullptr, nullptr); });
  size_t files = 0;
  const size_t exact = ExactFiles(out, byHash, &files);
  std::filesystem::remove_all(out);

  std::printf("cat IMAGE > /dev/null     %7.2f s  %8.1f MiB/s\n", cat, mib / cat);
  std::printf("raw scan, all 7 types     %7.2f s  %8.1f MiB/s  %zu files, %zu byte-exact documents\n", scan, mib / scan,
              files, exact);
  std::printf("raw scan, writing nothing   %7.2f s  %8.1f MiB/s  %llu documents delimited\n", measureOnly,
              mib / measureOnly, static_cast<unsigned long long>(result.documentsDelimited));
  std::printf("raw scan / cat throughput ratio: %.2f (target at least 0.5)\n", cat / scan);

  if (sm::testing::RunCommand("command -v photorec >/dev/null") == 0) {
    const std::string pout = outRoot + "/raw_scan_bench.photorec";
    std::filesystem::remove_all(pout);
    std::filesystem::create_directories(pout);
    const double ph = Seconds([&] {
      sm::testing::RunCommand("cd '" + pout + "' && photorec /log /d '" + pout + "/recup' /cmd '" + image +
                              "' partition_none,fileopt,everything,disable,doc,enable,zip,enable,jpg,enable,png,"
                              "enable,pdf,enable,search > /dev/null 2>&1");
    });
    std::filesystem::remove(pout + "/photorec.log");
    size_t phFiles = 0;
    const size_t phExact = ExactFiles(pout, byHash, &phFiles);
    std::filesystem::remove_all(pout);
    std::printf("photorec /cmd (doc,zip,jpg,png,pdf) %7.2f s  %8.1f MiB/s  %zu files, %zu byte-exact documents\n", ph,
                mib / ph, phFiles, phExact);
    std::printf("raw scan / photorec time: %.2f (target at most 1); byte-exact documents %zu vs %zu\n", scan / ph,
                exact, phExact);
  } else {
    std::printf("photorec not installed (Debian testdisk): not measured\n");
  }
  return 0;
}
