// raw_scan_bench.cpp --- the raw scan of a 2 GiB disk for every type against `cat IMAGE > /dev/null` and
// `photorec /cmd` (Debian testdisk), measured in the same run on the same image.
//
// Every 32 MiB of the image begins with 16 MiB of random bytes among which the fixture's documents of every
// family (OLE2, ZIP with Office Open XML and OpenDocument, JPEG, PNG, PDF) lie at sector starts, cycling through
// the list; the rest is holes. A tool's result is the number of files it wrote that equal a placed document
// byte for byte. Usage:
//   raw_scan_bench [--runs N] [IMAGE]   (default $TMPDIR/raw_scan_bench.img, made afresh, kept afterwards)
//   raw_scan_bench --scan-only [--write-nothing] [--disk-speed MIB_PER_S] IMAGE
//                                       (an image made before: one scan writing every type, for profiling)
// --disk-speed reads the image as a disk of that speed would give it (see ThrottledDisk); the full run also
// times one scan that way, against the time the disk takes to be read once.
// With --runs, cat and the scans are timed N times, interleaved, and the medians are printed; processor time
// (user + system, of every thread) is printed beside wall time.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "disk/sector_reader.h"
#include "disk/sector_source.h"
#include "fixtures/fixture_env.h"
#include "partition/disk_context.h"
#include "platform/disk_list.h"
#include "raw/raw_fixture_disk.h"
#include "raw/raw_scan.h"

namespace {

constexpr uint64_t kImageBytes = 2ull << 30;
constexpr uint64_t kRegionBytes = 32ull << 20;
constexpr uint64_t kDataBytes = 16ull << 20;

// The image as a disk of `mibPerSecond` gives it on a cold page cache. The disk works through requests one at a
// time, in the order they were made, each taking as long as the sectors it fetches for the first time (sectors
// fetched before come from the page cache and cost nothing); a read waits until every sector it needs is in.
// Told that the reads go in order (ReadsInOrder), it fetches the stretch after each read as the kernel's
// read-ahead does, without anyone waiting for it; a hint (WillRead) is fetched the same way. What it measures is
// whether reading overlaps the measuring and writing of documents.
class ThrottledDisk : public sm::SectorSource {
 public:
  ThrottledDisk(const std::string& path, double mibPerSecond)
      : inner_(path), bytesPerSecond_(mibPerSecond * (1 << 20)), readyAt_(inner_.SectorCount().value_or(0)) {}
  std::optional<uint32_t> Read(uint64_t first, uint32_t count, uint8_t* buffer) override {
    const Clock::time_point ready = Fetch(first, count);
    if (inOrder_) Fetch(first + count, count);
    std::this_thread::sleep_until(ready);
    return inner_.Read(first, count, buffer);
  }
  void WillRead(uint64_t first, uint64_t count) override { Fetch(first, count); }
  void ReadsInOrder(bool inOrder) override { inOrder_ = inOrder; }
  std::optional<uint64_t> SectorCount() override { return inner_.SectorCount(); }

 private:
  using Clock = std::chrono::steady_clock;
  // Queues the sectors of [first, first + count) not asked for before; returns when all of them are in.
  Clock::time_point Fetch(uint64_t first, uint64_t count) {
    std::lock_guard<std::mutex> lock(device_);
    const uint64_t end = std::min<uint64_t>(first + count, readyAt_.size());
    uint64_t fresh = 0;
    for (uint64_t s = first; s < end; ++s) fresh += readyAt_[s] == Clock::time_point{};
    if (fresh > 0) {
      deviceFree_ = std::max(Clock::now(), deviceFree_) +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(fresh * 512) / bytesPerSecond_));
      for (uint64_t s = first; s < end; ++s)
        if (readyAt_[s] == Clock::time_point{}) readyAt_[s] = deviceFree_;
    }
    Clock::time_point ready{};
    for (uint64_t s = first; s < end; ++s) ready = std::max(ready, readyAt_[s]);
    return ready;
  }

  sm::FileSectorSource inner_;
  const double bytesPerSecond_;
  std::mutex device_;
  std::atomic<bool> inOrder_{false};
  Clock::time_point deviceFree_{};
  std::vector<Clock::time_point> readyAt_;  // when each sector is in; the epoch for one never asked for
};

struct Timing {
  double wall = 0, cpu = 0;
};

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// Wall time and the processor time of this process and of the children it waited for meanwhile.
Timing Measure(const std::function<void()>& work) {
  const double cpu0 = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {wall, CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpu0};
}

Timing Median(std::vector<Timing> runs) {
  auto mid = [&](auto member) {
    std::vector<double> v;
    for (const Timing& t : runs) v.push_back(t.*member);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {mid(&Timing::wall), mid(&Timing::cpu)};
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
  std::string image = tmp + "/raw_scan_bench.img";
  int runs = 1;
  bool scanOnly = false, writeNothing = false;
  double diskSpeed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--scan-only")
      scanOnly = true;
    else if (a == "--write-nothing")
      writeNothing = true;
    else if (a == "--disk-speed" && i + 1 < argc)
      diskSpeed = std::atof(argv[++i]);
    else
      image = a;
  }
  // Outputs go to memory when it is there, so that both carvers write at the same (high) speed.
  const std::string outRoot = std::filesystem::exists("/dev/shm") ? "/dev/shm" : tmp;
  const std::string out = outRoot + "/raw_scan_bench.out";
  const double mib = static_cast<double>(kImageBytes) / (1 << 20);
  sm::SetDiskListOverride({image});
  sm::raw::RawScanSettings settings;
  auto disk = sm::OpenDiskContext(0, sm::DiskOpening{});
  settings.reader = &disk->reader();
  settings.endSector = kImageBytes / 512;
  settings.destination = out;
  sm::raw::RawScanResult result;
  auto scanOnce = [&](bool write) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    settings.selected.fill(write);
    return Measure([&] { result = sm::raw::RunRawScan(settings, nullptr, nullptr); });
  };
  // One scan of the image read as a disk of `speed` MiB/s.
  auto throttledScan = [&](double speed) {
    ThrottledDisk slow(image, speed);
    sm::BadSectorPolicy policy;
    sm::SectorReader reader(slow, policy);
    settings.reader = &reader;
    const Timing t = scanOnce(!writeNothing);
    settings.reader = &disk->reader();
    return t;
  };

  if (scanOnly) {
    const Timing t = diskSpeed > 0 ? throttledScan(diskSpeed) : scanOnce(!writeNothing);
    std::printf("raw scan, %s     %7.2f s (%.2f s cpu)  %8.1f MiB/s  %llu documents delimited\n",
                writeNothing ? "writing nothing" : "all 7 types", t.wall, t.cpu, mib / t.wall,
                static_cast<unsigned long long>(result.documentsDelimited));
    std::filesystem::remove_all(out);
    return 0;
  }

  const auto docs = Documents(tmp + "/raw_scan_bench.work");
  std::multimap<uint64_t, const std::vector<uint8_t>*> byHash;
  for (const auto& d : docs) byHash.emplace(Fnv(d.bytes), &d.bytes);
  // Made afresh every run: archives made by zip carry the times of their files, so documents made now would not
  // equal those of an image made earlier.
  const size_t placed = MakeImage(image, docs);
  std::printf("made %s: %llu MiB, %zu documents placed\n", image.c_str(),
              static_cast<unsigned long long>(kImageBytes >> 20), placed);

  sm::testing::RunCommand("cat '" + image + "' > /dev/null");  // warm the page cache for every reader
  std::vector<Timing> cats, scans, measures;
  size_t files = 0, exact = 0;
  for (int r = 0; r < runs; ++r) {
    cats.push_back(Measure([&] { sm::testing::RunCommand("cat '" + image + "' > /dev/null"); }));
    // The same scan with no type selected measures every document and writes none: the cost of the search alone.
    measures.push_back(scanOnce(false));
    scans.push_back(scanOnce(true));
    exact = ExactFiles(out, byHash, &files);
    std::filesystem::remove_all(out);
  }
  const Timing cat = Median(cats), scan = Median(scans), measureOnly = Median(measures);
  if (runs > 1) std::printf("medians of %d runs, interleaved\n", runs);
  std::printf("cat IMAGE > /dev/null     %7.2f s (%.2f s cpu)  %8.1f MiB/s\n", cat.wall, cat.cpu, mib / cat.wall);
  std::printf("raw scan, all 7 types     %7.2f s (%.2f s cpu)  %8.1f MiB/s  %zu files, %zu byte-exact documents\n",
              scan.wall, scan.cpu, mib / scan.wall, files, exact);
  std::printf("raw scan, writing nothing   %7.2f s (%.2f s cpu)  %8.1f MiB/s  %llu documents delimited\n",
              measureOnly.wall, measureOnly.cpu, mib / measureOnly.wall,
              static_cast<unsigned long long>(result.documentsDelimited));
  std::printf("raw scan / cat throughput ratio: %.2f (target at least 0.5); processor time ratio %.2f\n",
              cat.wall / scan.wall, scan.cpu / cat.cpu);

  // A disk that is not in the page cache: the scan is as fast as the disk only when reading goes on while the
  // documents found are measured and written.
  constexpr double kDiskSpeed = 400;
  const Timing slow = throttledScan(kDiskSpeed);
  std::filesystem::remove_all(out);
  const double readOnce = mib / kDiskSpeed;
  std::printf("raw scan, disk at %.0f MiB/s  %7.2f s (%.2f s cpu); reading the disk once takes %.2f s: ratio %.2f\n",
              kDiskSpeed, slow.wall, slow.cpu, readOnce, readOnce / slow.wall);

  if (sm::testing::RunCommand("command -v photorec >/dev/null") == 0) {
    const std::string pout = outRoot + "/raw_scan_bench.photorec";
    std::filesystem::remove_all(pout);
    std::filesystem::create_directories(pout);
    const Timing ph = Measure([&] {
      sm::testing::RunCommand("cd '" + pout + "' && photorec /log /d '" + pout + "/recup' /cmd '" + image +
                              "' partition_none,fileopt,everything,disable,doc,enable,zip,enable,jpg,enable,png,"
                              "enable,pdf,enable,search > /dev/null 2>&1");
    });
    std::filesystem::remove(pout + "/photorec.log");
    size_t phFiles = 0;
    const size_t phExact = ExactFiles(pout, byHash, &phFiles);
    std::filesystem::remove_all(pout);
    std::printf(
        "photorec /cmd (doc,zip,jpg,png,pdf) %7.2f s (%.2f s cpu)  %8.1f MiB/s  %zu files, %zu byte-exact "
        "documents\n",
        ph.wall, ph.cpu, mib / ph.wall, phFiles, phExact);
    std::printf("raw scan / photorec time: %.2f (target at most 1); byte-exact documents %zu vs %zu\n",
                scan.wall / ph.wall, exact, phExact);
  } else {
    std::printf("photorec not installed (Debian testdisk): not measured\n");
  }
  return 0;
}
