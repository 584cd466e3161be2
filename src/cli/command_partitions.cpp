// command_partitions.cpp --- "partitions": the Linux partitions of the tables, or found by a superblock search.
#include <csignal>
#include <cstdio>

#include "cli/command.h"
#include "cli/disk_enumeration_cli.h"
#include "cli/progress_line.h"
#include "disk/stop_flag.h"
#include "partition/partition_search.h"
#include "partition/partition_table_walk.h"

namespace sm::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
  stopRequested.store(true);  // lock-free, so safe in a signal handler
}

// Ctrl-C asks the whole-disk search to stop at its next run instead of ending the program.
class InterruptScope {
 public:
  InterruptScope() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptScope() { ::sigaction(SIGINT, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// The search's display as one progress line on stderr.
class ProgressObserver : public PartitionSearchObserver {
 public:
  explicit ProgressObserver(bool quiet) : line_(quiet) {}
  void SetText(int control, const std::string& text) override {
    (control == kPartitionsFoundText ? found_ : status_) = text;
    Draw();
  }
  void SetProgress(int, int percent) override {
    percent_ = percent;
    Draw();
  }
  MessageResult ShowMessage(const MessageRequest& request) override {
    line_.Finish();
    return PartitionSearchObserver::ShowMessage(request);
  }
  void Finish() { line_.Finish(); }
  const std::string& foundText() const { return found_; }

 private:
  void Draw() { line_.Update(status_ + (found_.empty() ? "" : "  " + found_), percent_); }

  ProgressLine line_;
  std::string status_ = "Searching Partitions";
  std::string found_;
  int percent_ = 0;
};

void RequireListed(size_t diskNumber) {
  for (size_t n : EnumerateDisksForCli())
    if (n == diskNumber) return;
  throw CommandError{"the disk enumeration did not list disk " + std::to_string(diskNumber) +
                     ", so its geometry and size are unknown"};
}

int RunPartitions(const CommandContext& context) {
  const size_t disk = context.global.diskNumber;
  const std::string search = context.options.Value("search").value_or("table");
  if (search != "table" && search != "more" && search != "whole")
    throw UsageError{"--search must be table, more or whole"};
  RequireReadableDisk(disk);

  int status = 0;
  if (search == "table") {
    WalkPartitionTables(disk, nullptr);
  } else {
    // The searches take the geometry and size the enumeration stores.
    RequireListed(disk);
    ProgressObserver observer(context.global.quiet);
    if (search == "more") {
      SearchMorePartitions(disk, observer);
    } else {
      InterruptScope scope;
      interrupted = 0;
      SearchWholeDisk(disk, observer);
      if (interrupted) {
        std::fprintf(stderr, "salvagemeister-cli: search stopped; the partitions found so far follow\n");
        status = 130;
      }
    }
    observer.Finish();
    if (partitionList.full() && observer.foundText().find("full") != std::string::npos)
      std::fprintf(stderr, "salvagemeister-cli: %s\n", observer.foundText().c_str());
  }

  if (context.global.tsv) std::printf("Index\tStart\tSectors\tMB\n");
  for (uint32_t i = 0; i < partitionList.partitionCount; ++i) {
    const PartitionInfo& p = partitionList.records[i];
    if (context.global.tsv)
      std::printf("%u\t%u\t%u\t%u\n", i, p.startSector, p.sectorCount, p.sectorCount / 2048);
    else
      std::printf("%u  start %u  sectors %u  %u MB\n", i, p.startSector, p.sectorCount, p.sectorCount / 2048);
  }
  return status;
}

}  // namespace

extern const Command kPartitionsCommand{
    "partitions",
    "partitions [--search table|more|whole]",
    "List the Linux partitions: index, start sector, sector count, size in MB. table (the default) walks the "
    "partition tables; more tests one sector per cylinder; whole searches every sector for superblocks "
    "(Ctrl-C stops it and lists what was found, exit status 130).",
    {{"search", true, "table, more or whole"}},
    RunPartitions};

}  // namespace sm::cli
