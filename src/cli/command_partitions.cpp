// command_partitions.cpp --- "partitions": the Linux partitions of the tables, or found by a superblock search.
#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/analysis_session.h"
#include "cli/command.h"
#include "cli/disk_enumeration_cli.h"
#include "cli/progress_line.h"
#include "partition/partition_search.h"
#include "partition/partition_table_walk.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "wizard/engine_texts.h"

namespace sm::cli {
namespace {

// A signal handler can reach nothing but what lies at namespace scope: the stop token of the running search.
volatile std::sig_atomic_t interrupted = 0;
std::atomic<StopToken*> interruptTarget{nullptr};

void OnInterrupt(int) {
  interrupted = 1;
  if (StopToken* stop = interruptTarget.load()) stop->Request();  // lock-free, so safe in a signal handler
}

// Ctrl-C asks the whole-disk search to stop at its next run instead of ending the program.
class InterruptScope {
 public:
  explicit InterruptScope(StopToken& stop) {
    interruptTarget.store(&stop);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptScope() {
    ::sigaction(SIGINT, &previous_, nullptr);
    interruptTarget.store(nullptr);
  }

 private:
  struct sigaction previous_ {};
};

// The search's display as one progress line on stderr.
class ProgressObserver : public PartitionSearchObserver {
 public:
  explicit ProgressObserver(bool quiet) : line_(quiet) {}
  void OnPartitionsFound(uint32_t count) override {
    found_ = wizard::PartitionsFoundText(count);
    Draw();
  }
  void OnListFull() override {
    found_ = wizard::PartitionListFullText();
    Draw();
  }
  void OnSearchPosition(uint64_t sector, uint64_t total) override {
    status_ = wizard::SearchPositionText(sector, total);
    Draw();
  }
  void OnProgress(int percent) override {
    percent_ = percent;
    Draw();
  }
  void Finish() { line_.Finish(); }
  // The search's closing message, after the progress line.
  void Say(const char* text, MessageIcon icon) {
    line_.Finish();
    ShowMessage({text, kAppTitle, icon, MessageButtons::Ok, true});
  }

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
  DiskContext& diskContext = context.Disk();
  const PartitionList& partitionList = diskContext.partitions();

  int status = 0;
  if (search == "table") {
    if (WalkPartitionTables(diskContext, nullptr) == 0) SayNoPartitionInTables();
  } else {
    // The searches take the geometry and size the enumeration stores.
    RequireListed(disk);
    ProgressObserver observer(context.global.quiet);
    SearchOutcome outcome;
    if (search == "more") {
      outcome = SearchMorePartitions(diskContext, observer);
      if (outcome.found == 0) observer.Say(wizard::kNoPartitionBySearchMore, MessageIcon::Error);
    } else {
      InterruptScope scope(diskContext.stop());
      interrupted = 0;
      outcome = SearchWholeDisk(diskContext, observer);
      if (outcome.found == 0) observer.Say(wizard::kNoPartitionOnDisk, MessageIcon::Information);
      if (interrupted) {
        std::fprintf(stderr, "salvagemeister-cli: search stopped; the partitions found so far follow\n");
        status = 130;
      }
    }
    observer.Finish();
    if (outcome.listFull) std::fprintf(stderr, "salvagemeister-cli: %s\n", wizard::PartitionListFullText().c_str());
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
