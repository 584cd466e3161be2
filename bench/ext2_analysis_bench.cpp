// ext2_analysis_bench.cpp --- times the quick analysis and the lost-data search on ~200,000 files in 5,000 folders,
// against The Sleuth Kit's fls -r on the same file system when it is installed, and reports peak memory per entry.
//
// Usage: ext2_analysis_bench [folders] [filesPerFolder]   (defaults 5000 and 40)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ext2/lost_search.h"
#include "ext2/quick_analysis.h"
#include "partition/disk_context.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Resident set size now, in bytes (from /proc/self/statm).
long CurrentRss() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// ru_maxrss is in kilobytes on Linux, hence the factor 1024; it is the process's high-water mark
// and never falls, so only a delta against an earlier reading says anything about one piece of
// work.
long PeakRss() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// The exit status of the shell command, or -1 when it did not exit normally, for example when a
// signal killed it.
int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 40;
  char pattern[] = "/tmp/sm-ext2-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string source = dir + "/source";
  const std::string image = dir + "/fs.img";

  // The source tree: 50 top folders, the rest spread below them; small files, some of a few blocks.
  auto start = Clock::now();
  // Counts the bytes of each entry's own name, not its path: "top7" counts 4, "top7/sub57" counts
  // only "sub57", 5, and "file_3.dat" counts 10.
  uint64_t nameBytes = 0;
  for (int f = 0; f < folders; ++f) {
    const std::string folder =
        f < 50 ? "top" + std::to_string(f) : "top" + std::to_string(f % 50) + "/sub" + std::to_string(f);
    std::filesystem::create_directories(source + "/" + folder);
    nameBytes += folder.size() - (f < 50 ? 0 : folder.find('/') + 1);
    for (int i = 0; i < filesPerFolder; ++i) {
      const std::string name = "file_" + std::to_string(i) + ".dat";
      std::ofstream(source + "/" + folder + "/" + name) << (i % 8 == 0 ? std::string(5000, 'x') : "data");
      nameBytes += name.size();
    }
  }
  // Each folder counts once beside its files: with the defaults, 5000 × 41 = 205,000 entries.
  const uint64_t entries = uint64_t(folders) * (filesPerFolder + 1);
  std::printf("source tree: %d folders, %llu entries in %.1f s\n", folders, (unsigned long long)entries,
              Seconds(start));

  start = Clock::now();
  // Leaves 20,000 spare inodes beyond the entries so that mke2fs -d does not run out.
  const uint64_t inodes = entries + 20000;
  const std::string mkfs =
      "MKE2FS_CONFIG=/dev/null E2FSPROGS_FAKE_TIME=1167854940 /sbin/mke2fs -q -F -t ext2 -b 4096 "
      "-I 256 -O none,filetype,sparse_super -N " +
      std::to_string(inodes) + " -d " + source + " " + image + " 1048576 >/dev/null 2>&1";
  if (Run("truncate -s 4G " + image) != 0 || Run(mkfs) != 0) {
    std::fprintf(stderr, "mke2fs failed\n");
    return 1;
  }
  std::filesystem::remove_all(source);
  std::printf("mke2fs -d: %.1f s\n", Seconds(start));
  // This is set before OpenDiskContext(0, ...) below opens its disk.
  setenv("SALVAGEMEISTER_DISKS", image.c_str(), 1);
  // 1048576 blocks × 8 sectors of 512 bytes per 4096-byte block = 8,388,608 sectors, the whole
  // image.
  const uint32_t sectors = 1048576u * 8;

  // fls first (if present), then ours, each twice so that both read from a warm page cache; the better run counts.
  double flsSeconds = -1;
  if (Run("command -v fls >/dev/null 2>&1") == 0) {
    for (int round = 0; round < 2; ++round) {
      start = Clock::now();
      Run("fls -r " + image + " > " + dir + "/fls.txt");
      const double s = Seconds(start);
      if (flsSeconds < 0 || s < flsSeconds) flsSeconds = s;
    }
    // Counts the newline characters in fls's output, one line per entry it listed.
    std::printf("fls -r: %.3f s (%s lines)\n", flsSeconds,
                std::to_string(std::count(std::istreambuf_iterator<char>(std::ifstream(dir + "/fls.txt").rdbuf()),
                                          std::istreambuf_iterator<char>(), '\n'))
                    .c_str());
  } else {
    std::printf("fls not installed (Debian package sleuthkit): no reference time\n");
  }

  sm::ext2::AnalysisObserver observer;
  auto disk = sm::OpenDiskContext(0, sm::DiskOpening{});
  double quickSeconds = -1;
  long peakDelta = 0;
  uint32_t found = 0;
  // Each round builds and drops a fresh workspace; only round 0 measures peak memory, because the
  // high-water mark would not rise again for an equal second analysis.
  for (int round = 0; round < 2; ++round) {
    const long before = CurrentRss();
    auto workspace = std::make_unique<sm::ext2::Ext2Workspace>();
    start = Clock::now();
    sm::ext2::RunQuickAnalysis(*workspace, *disk, 0, sectors, observer);
    const double s = Seconds(start);
    if (quickSeconds < 0 || s < quickSeconds) quickSeconds = s;
    // Read before the lost-data search runs, so the count is that of the quick analysis alone.
    found = workspace->entries.folderCount + workspace->entries.fileCount;
    if (round == 0) peakDelta = PeakRss() - before;
    if (round == 1) {
      start = Clock::now();
      // Runs only in round 1, after that round's quick-analysis time is taken, so it never adds to
      // quickSeconds.
      sm::ext2::RunLostDataSearch(*workspace, disk->stop(), observer);
      std::printf("lost-data search: %.3f s (%u folders, %u files)\n", Seconds(start), workspace->entries.folderCount,
                  workspace->entries.fileCount);
    }
  }
  std::printf("quick analysis: %.3f s (%u entries)\n", quickSeconds, found);
  // flsSeconds stays -1 when fls is absent, so no ratio is printed then.
  if (flsSeconds > 0) std::printf("ratio quick analysis / fls -r: %.2f (target <= 0.50)\n", quickSeconds / flsSeconds);
  // Bytes beside the names = (peak delta − name bytes) / entries found; a found of 0 gives an
  // infinite or NaN figure rather than a crash.
  std::printf(
      "peak memory of the first analysis: %ld bytes = %.0f bytes per entry; names %.1f bytes per entry; "
      "%.0f bytes per entry beside the names (target < 300)\n",
      peakDelta, double(peakDelta) / found, double(nameBytes) / found, (double(peakDelta) - double(nameBytes)) / found);
  std::filesystem::remove_all(dir);
  return 0;
}
