// raw_scan_bench.cpp --- the raw scan of a 2 GiB disk for all four types against `cat IMAGE > /dev/null`
// (and `foremost -t doc,xls,ppt,zip` when it is installed), measured in the same run on the same image.
//
// The image is sparse-ish: every 32 MiB holds 8 MiB of random bytes with the fixture's documents (real ZIP
// archives and OLE2 files) at sector starts inside it; the rest is holes. Usage:
//   raw_scan_bench [IMAGE]   (default $TMPDIR/raw_scan_bench.img, made when missing, kept afterwards)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "fixtures/fixture_env.h"
#include "partition/disk_context.h"
#include "platform/disk_list.h"
#include "raw/raw_fixture_disk.h"
#include "raw/raw_scan.h"

namespace {

constexpr uint64_t kImageBytes = 2ull << 30;
constexpr uint64_t kRegionBytes = 32ull << 20;
constexpr uint64_t kDataBytes = 8ull << 20;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MakeImage(const std::string& image, const std::string& work) {
  std::filesystem::create_directories(work);
  auto docs = sm::raw::testing::MakeFixtureDocuments(work);
  sm::testing::CreateSparseImage(image, kImageBytes);
  uint32_t seed = 1000;
  size_t placed = 0;
  for (uint64_t region = 0; region < kImageBytes; region += kRegionBytes) {
    sm::testing::WriteBytesAt(image, region, sm::raw::testing::NoiseBytes(kDataBytes, seed++));
    uint64_t offset = region + 4096;
    for (const auto& d : docs) {
      sm::testing::WriteBytesAt(image, offset, d.bytes);
      offset += (d.bytes.size() + 511) / 512 * 512 + 512 * (1 + seed % 1200);
      if (offset > region + kDataBytes - (1 << 20)) break;
      ++placed;
    }
  }
  std::printf("made %s: %llu MiB, %zu documents placed\n", image.c_str(),
              static_cast<unsigned long long>(kImageBytes >> 20), placed);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string image = argc > 1 ? argv[1] : tmp + "/raw_scan_bench.img";
  if (!std::filesystem::exists(image) || std::filesystem::file_size(image) != kImageBytes)
    MakeImage(image, tmp + "/raw_scan_bench.work");
  sm::SetDiskListOverride({image});
  const double mib = static_cast<double>(kImageBytes) / (1 << 20);

  sm::testing::RunCommand("cat '" + image + "' > /dev/null");  // warm the page cache for both readers
  const double cat = Seconds([&] { sm::testing::RunCommand("cat '" + image + "' > /dev/null"); });

  const std::string out = tmp + "/raw_scan_bench.out";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  sm::raw::RawScanSettings settings;
  auto disk = sm::OpenDiskContext(0, sm::DiskOpening{});
  settings.reader = &disk->reader();
  settings.endSector = kImageBytes / 512;
  settings.destination = out;
  settings.selected = {true, true, true, true};
  sm::raw::RawScanResult result;
  const double scan = Seconds([&] { result = sm::raw::RunRawScan(settings, nullptr, nullptr); });
  uint64_t files = 0;
  for (uint64_t c : result.counts) files += c;

  std::printf("cat IMAGE > /dev/null   %7.2f s  %8.1f MiB/s\n", cat, mib / cat);
  std::printf("raw scan, all 4 types   %7.2f s  %8.1f MiB/s  (%llu documents, %llu files)\n", scan, mib / scan,
              static_cast<unsigned long long>(result.documentsDelimited), static_cast<unsigned long long>(files));
  std::printf("raw scan / cat throughput ratio: %.2f (target at least 0.5)\n", cat / scan);

  if (sm::testing::RunCommand("command -v foremost >/dev/null") == 0) {
    const std::string fout = tmp + "/raw_scan_bench.foremost";
    std::filesystem::remove_all(fout);
    const double fm = Seconds(
        [&] { sm::testing::RunCommand("foremost -Q -t doc,xls,ppt,zip -i '" + image + "' -o '" + fout + "'"); });
    std::printf("foremost -t doc,xls,ppt,zip %7.2f s  %8.1f MiB/s  (raw scan / foremost time: %.2f)\n", fm, mib / fm,
                scan / fm);
  } else {
    std::printf("foremost not installed: not measured\n");
  }
  std::filesystem::remove_all(out);
  return 0;
}
