// partition_search_bench.cpp --- times the whole-disk partition search against `cat IMAGE > /dev/null` on the same
// disk in the same run, and gpart's full sector scan when gpart is installed.
//
// Usage: partition_search_bench [IMAGE]
// Without IMAGE a 2 GiB disk of random bytes holding three file systems without any partition table is made in
// $TMPDIR (ext2 with 1 KiB blocks and its primary superblock zeroed, ext3 with 4 KiB blocks and two groups, ext2
// with 4 KiB blocks) and removed at the end. Every timing is the best of three runs over a warm page cache.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "disk/disk_store.h"
#include "disk/registry_text.h"
#include "disk/sector_reader.h"
#include "partition/disk_context.h"
#include "partition/partition_search.h"
#include "platform/disk_list.h"

namespace {

using Clock = std::chrono::steady_clock;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename Work>
double BestOfThree(Work work) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Makes the default disk; false when a tool failed.
bool MakeDisk(const std::string& dir, const std::string& image) {
  const std::string mkfs =
      "PATH=/usr/sbin:/sbin:$PATH E2FSPROGS_FAKE_TIME=1167854940 mke2fs -q -F -O none,filetype,sparse_super ";
  const std::string place = "dd status=none conv=notrunc bs=512 of=" + image;
  return Shell("dd status=none if=/dev/urandom of=" + image + " bs=1M count=2048") == 0 &&
         Shell(mkfs + "-t ext2 -b 1024 -U 11111111-1111-4111-8111-111111111111 " + dir + "/a.img 32768 > /dev/null") ==
             0 &&
         Shell(mkfs + "-t ext3 -b 4096 -U 22222222-2222-4222-8222-222222222222 " + dir + "/b.img 40960 > /dev/null") ==
             0 &&
         Shell(mkfs + "-t ext2 -b 4096 -U 33333333-3333-4333-8333-333333333333 " + dir + "/c.img 65536 > /dev/null") ==
             0 &&
         Shell(place + " if=" + dir + "/a.img seek=2048") == 0 &&
         Shell(place + " if=/dev/zero seek=2050 count=2") == 0 &&  // the primary superblock of a.img
         Shell(place + " if=" + dir + "/b.img seek=1048576") == 0 &&
         Shell(place + " if=" + dir + "/c.img seek=3145728") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/sm-search-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::string image = argc > 1 ? argv[1] : dir + "/disk.img";
  if (argc <= 1) {
    std::printf("making a 2 GiB disk in %s ...\n", dir.c_str());
    std::fflush(stdout);
    if (!MakeDisk(dir, image)) {
      std::fprintf(stderr, "cannot make the disk (dd and mke2fs are needed)\n");
      return 1;
    }
  }
  ::setenv("SALVAGEMEISTER_REGISTRY", (dir + "/registry").c_str(), 1);
  sm::SetDiskListOverride({image});
  auto disk = sm::OpenDiskContext(0, sm::DiskOpening{});
  const uint64_t sizeBytes = std::filesystem::file_size(image);
  sm::WriteRegistryText(sm::kSizeKey, sm::DiskLabel(0), std::to_string(sizeBytes));
  const double mib = static_cast<double>(sizeBytes) / (1 << 20);

  Shell("cat " + image + " > /dev/null");  // warm the page cache for both
  const double catSeconds = BestOfThree([&] { Shell("cat " + image + " > /dev/null"); });
  sm::PartitionSearchObserver quiet;
  const double searchSeconds = BestOfThree([&] { sm::SearchWholeDisk(*disk, quiet); });

  std::printf("disk: %s, %.0f MiB\n", image.c_str(), mib);
  std::printf("cat IMAGE > /dev/null     %7.3f s  %8.0f MiB/s\n", catSeconds, mib / catSeconds);
  std::printf("whole-disk search         %7.3f s  %8.0f MiB/s\n", searchSeconds, mib / searchSeconds);
  std::printf("ratio search / cat        %7.2f   (target at least 0.70)\n", catSeconds / searchSeconds);
  std::printf("partitions found:\n");
  const sm::PartitionList& list = disk->partitions();
  for (uint32_t i = 0; i < list.partitionCount; ++i)
    std::printf("  start %llu  sectors %llu\n", static_cast<unsigned long long>(list.records[i].startSector),
                static_cast<unsigned long long>(list.records[i].sectorCount));

  std::fflush(stdout);
  if (Shell("PATH=/usr/sbin:/sbin:$PATH command -v gpart > /dev/null") == 0) {
    // gpart scans every sector (-n s), goes on after the first hits (-f) and takes no geometry from the device.
    const std::string log = dir + "/gpart.txt";
    const auto start = Clock::now();
    Shell("PATH=/usr/sbin:/sbin:$PATH timeout 900 gpart -g -f -n s " + image + " > " + log + " 2>&1");
    const double gpartSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("gpart -g -f -n s          %7.3f s  %8.0f MiB/s (one run)\n", gpartSeconds, mib / gpartSeconds);
    std::printf("gpart found:\n");
    std::fflush(stdout);
    Shell("grep -E 'Possible partition|type:|size:' " + log + " | sed 's/^/  /'");
  } else {
    std::printf("gpart is not installed: no comparison\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
