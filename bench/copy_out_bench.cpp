// copy_out_bench.cpp --- times a copy-out of every live file of ~200,000 files in 5,000 folders into a RAM folder,
// against cat of the image, debugfs rdump and (when installed) The Sleuth Kit's tsk_recover -a, in the same run,
// and checks that every copied file is bit-exact.
//
// Usage: copy_out_bench [folders] [filesPerFolder]   (defaults 5000 and 40)
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ext2/quick_analysis.h"
#include "partition/disk_context.h"
#include "platform/disk_list.h"
#include "recovery/copy_out.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Timed(const std::string& command) {
  const auto start = Clock::now();
  if (Run(command) != 0) std::printf("  (failed: %s)\n", command.c_str());
  return Seconds(start);
}

using Silent = sm::ext2::AnalysisObserver;

class Unattended : public sm::recovery::CopyOutPrompter {
 public:
  sm::recovery::ReplacePolicy AskReplace(const std::string&) override {
    return sm::recovery::ReplacePolicy::ReplaceYesToAll;
  }
  sm::recovery::WriteErrorAnswer AskWriteError(const std::string&, int) override {
    return sm::recovery::WriteErrorAnswer::Skip;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 40;
  char pattern[] = "/dev/shm/sm-copy-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string source = dir + "/source";
  const std::string image = dir + "/fs.img";

  // Small files mostly, every eighth of a few blocks, every 200th of a megabyte: contents differ per file.
  uint64_t files = 0, bytes = 0;
  for (int f = 0; f < folders; ++f) {
    const std::string folder =
        f < 50 ? "top" + std::to_string(f) : "top" + std::to_string(f % 50) + "/sub" + std::to_string(f);
    std::filesystem::create_directories(source + "/" + folder);
    for (int i = 0; i < filesPerFolder; ++i) {
      const size_t size = (f * filesPerFolder + i) % 200 == 0 ? 1048576 + 17 : i % 8 == 0 ? 13000 : 100 + i;
      std::string content(size, '\0');
      uint32_t x = static_cast<uint32_t>(f * 7919 + i * 104729 + 1);
      for (char& c : content) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
      }
      std::ofstream(source + "/" + folder + "/file_" + std::to_string(i) + ".dat", std::ios::binary) << content;
      ++files;
      bytes += size;
    }
  }
  std::printf("source: %llu files, %.1f MB in %d folders\n", (unsigned long long)files, bytes / 1048576.0, folders);
  const std::string mkfs =
      "MKE2FS_CONFIG=/dev/null E2FSPROGS_FAKE_TIME=1167854940 /sbin/mke2fs -q -F -t ext2 -b 4096 -I 256 "
      "-O none,filetype,sparse_super -N " +
      std::to_string(files + folders + 20000) + " -d " + source + " " + image + " 1048576 >/dev/null 2>&1";
  if (Run("truncate -s 4G " + image) != 0 || Run(mkfs) != 0) {
    std::printf("mke2fs failed\n");
    return 1;
  }
  Run("sync");

  const double cat = Timed("cat " + image + " > /dev/null");
  // Each peer's output is counted and then removed, so that every tool writes into an equally empty RAM folder:
  // otherwise the tool that runs last pays for the memory the others' output still holds.
  auto filesBelow = [&](const std::string& folder) {
    std::error_code ec;
    uint64_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      count += it->is_regular_file() ? 1 : 0;
    std::filesystem::remove_all(folder, ec);
    return count;
  };
  const double debugfs = Timed("mkdir " + dir + "/debugfs && /sbin/debugfs -R 'rdump / " + dir + "/debugfs' " + image +
                               " >/dev/null 2>&1");
  const uint64_t debugfsFiles = filesBelow(dir + "/debugfs");
  const bool haveTsk = Run("command -v tsk_recover >/dev/null 2>&1") == 0;
  const double tsk = haveTsk ? Timed("tsk_recover -a " + image + " " + dir + "/tsk >/dev/null 2>&1") : 0;
  const uint64_t tskFiles = haveTsk ? filesBelow(dir + "/tsk") : 0;

  // Ours: the analysis and the copy-out of every live file, as "recover" runs them.
  sm::SetDiskListOverride({image});
  auto start = Clock::now();
  auto workspace = std::make_unique<sm::ext2::Ext2Workspace>();
  Silent silent;
  auto disk = sm::OpenDiskContext(0, sm::DiskOpening{});
  const uint32_t sectors = static_cast<uint32_t>(std::filesystem::file_size(image) / 512);
  if (!sm::ext2::RunQuickAnalysis(*workspace, *disk, 0, sectors, silent).opened()) {
    std::printf("analysis failed\n");
    return 1;
  }
  const double analysis = Seconds(start);
  auto& tree = workspace->folderTree;
  std::vector<sm::TreeItemHandle> pending{tree.topItem()};
  while (!pending.empty()) {
    const sm::TreeItemHandle item = pending.back();
    pending.pop_back();
    tree.SetCheckState(item, sm::ext2::CheckState::Checked);
    for (sm::TreeItemHandle child : tree.Children(item)) pending.push_back(child);
  }
  for (size_t i = 0; i < workspace->entries.FileList().size(); ++i)
    workspace->entries.SetChecked(sm::ext2::EntryKind::File, i, 1);
  sm::recovery::SaveOptions options;
  sm::recovery::CopyOutJob job;
  job.destinationPath = dir + "/ours";
  sm::recovery::CopyOutObserver observer;
  Unattended prompter;
  sm::recovery::CopyOutEngine engine(*workspace, options, job, observer, prompter);
  engine.StartCopyOut();
  const double ours = Seconds(start);

  // The floor: creating, writing and closing as many small files, without reading anything.
  start = Clock::now();
  std::filesystem::create_directories(dir + "/floor");
  for (uint64_t i = 0; i < files; ++i) {
    const int fd = ::open((dir + "/floor/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    (void)!::write(fd, "x", 1);
    ::close(fd);
  }
  const double floor = Seconds(start);

  const bool exact = Run("diff -r -x lost+found " + source + " " + dir + "/ours >/dev/null") == 0;
  std::printf("files written %llu of %llu, %s\n", (unsigned long long)job.filesWritten, (unsigned long long)files,
              exact ? "every file bit-exact" : "DIFFERENCES FOUND");
  std::printf("cat image           %6.2f s\n", cat);
  std::printf("debugfs rdump       %6.2f s  (%llu files)\n", debugfs, (unsigned long long)debugfsFiles);
  if (haveTsk) std::printf("tsk_recover -a      %6.2f s  (%llu files)\n", tsk, (unsigned long long)tskFiles);
  std::printf("ours (analysis %.2f s + copy %.2f s) %6.2f s\n", analysis, ours - analysis, ours);
  std::printf("creating %llu one-byte files alone: %.2f s\n", (unsigned long long)files, floor);
  std::printf("ratios: ours/debugfs %.2f", ours / debugfs);
  if (haveTsk) std::printf(", ours/tsk_recover %.2f", ours / tsk);
  std::printf(", ours/cat %.2f, file-creation floor/ours %.2f\n", ours / cat, floor / ours);
  Run("rm -rf " + dir);
  return exact ? 0 : 1;
}
