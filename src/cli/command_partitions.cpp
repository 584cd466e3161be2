// command_partitions.cpp --- "partitions": the Linux partitions of the tables, or found by a superblock search.
#include <cstdio>

#include "cli/analysis_session.h"
#include "cli/command.h"
#include "cli/disk_enumeration_cli.h"
#include "cli/interrupt_scope.h"
#include "cli/progress_line.h"
#include "partition/partition_search.h"
#include "partition/partition_table_walk.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "wizard/engine_texts.h"
#include "wizard/partition_texts.h"

namespace sm::cli {
namespace {

// The search's display as one progress line on stderr.
class ProgressObserver : public PartitionSearchObserver {
 public:
  // The quiet flag is passed straight to the ProgressLine, which does all the drawing.
  explicit ProgressObserver(bool quiet) : line_(quiet) {}
  // Each callback stores only its own piece of text or the percent, then redraws. The line
  // therefore always shows the latest status, partition count and percent together.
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
    // The progress line is finished before the message is shown, so the message does not land in
    // the middle of the line.
    line_.Finish();
    ShowMessage({text, kAppTitle, icon, MessageButtons::Ok, true});
  }

 private:
  // The found text is appended after two spaces only when there is one. For example, "Searching
  // Partitions" alone, then the status followed by "  " and the PartitionsFoundText once a count
  // arrives.
  void Draw() { line_.Update(status_ + (found_.empty() ? "" : "  " + found_), percent_); }

  ProgressLine line_;
  // This is the status drawn until the first OnSearchPosition replaces it.
  std::string status_ = "Searching Partitions";
  std::string found_;
  int percent_ = 0;
};

// Checks --search, fills the disk context's partition list by a table walk or a search, then
// prints every record in that list. It returns 130 when the whole-disk search was stopped by
// Ctrl-C, else 0.
int RunPartitions(const CommandContext& context) {
  const size_t disk = context.global.diskNumber;
  const std::string search = context.options.Value("search").value_or("table");
  // The value is checked before the disk is touched, so a bad option fails without any read.
  if (search != "table" && search != "more" && search != "whole")
    throw UsageError{"--search must be table, more or whole"};
  RequireReadableDisk(disk);
  DiskContext& diskContext = context.Disk();
  // This is a reference into the disk context, so the rows printed below are whatever the walk or
  // the search left in the list.
  const PartitionList& partitionList = diskContext.partitions();

  int status = 0;
  if (search == "table") {
    const TableReadOutcome outcome = ReadPartitionTables(diskContext, nullptr);
    for (const std::string& line : wizard::TableReadingTexts(outcome))
      std::fprintf(stderr, "salvagemeister-cli: %s\n", line.c_str());
    // Finding nothing in the tables is only reported: the status stays 0 and the empty list still
    // gets its TSV header.
    if (outcome.found == 0) SayNoPartitionInTables();
  } else {
    // The searches take the geometry and size the enumeration stores.
    RequireListedDisk(disk);
    ProgressObserver observer(context.global.quiet);
    SearchOutcome outcome;
    if (search == "more") {
      // The tables' partitions first: the search adds to them.
      ReadPartitionTables(diskContext, nullptr);
      // The table walk's outcome is not kept. Its partitions are already in the list that this
      // search adds to, and only the search's outcome decides the message and the list-full note.
      outcome = SearchMorePartitions(diskContext, observer);
      if (outcome.found == 0) observer.Say(wizard::kNoPartitionBySearchMore, MessageIcon::Error);
    } else {
      // Ctrl-C asks the whole-disk search to stop at its next run; the partitions found so far are listed.
      InterruptScope scope(diskContext.stop().flag());
      outcome = SearchWholeDisk(diskContext, observer);
      if (outcome.found == 0) observer.Say(wizard::kNoPartitionOnDisk, MessageIcon::Information);
      if (Interrupted()) {
        std::fprintf(stderr, "salvagemeister-cli: search stopped; the partitions found so far follow\n");
        status = 130;
      }
    }
    observer.Finish();
    // listFull means the list had no room for more. The search may have passed partitions that are
    // not printed.
    if (outcome.listFull) std::fprintf(stderr, "salvagemeister-cli: %s\n", wizard::PartitionListFullText().c_str());
  }

  if (context.global.tsv) std::printf("Index\tStart\tSectors\tMB\tFileSystem\tTable\tClipped\n");
  uint32_t clipped = 0;
  // The size in MB is the sector count divided by 2048, with integer division. For example,
  // 4194304 sectors gives 2048 MB, and 3000 sectors gives 1.
  for (uint32_t i = 0; i < partitionList.partitionCount; ++i) {
    const PartitionInfo& p = partitionList.records[i];
    const auto start = static_cast<unsigned long long>(p.startSector);
    const auto sectors = static_cast<unsigned long long>(p.sectorCount);
    if (p.clipped) ++clipped;
    // The Clipped column holds the sector count the table claimed, only for a clipped partition;
    // otherwise it is empty.
    if (context.global.tsv)
      std::printf("%u\t%llu\t%llu\t%llu\t%s\t%s\t%s\n", i, start, sectors, sectors / 2048, FileSystemName(p.fileSystem),
                  PartitionSourceName(p.source), p.clipped ? std::to_string(p.claimedSectors).c_str() : "");
    else
      std::printf("%u  start %llu  sectors %llu  %llu MB  %s\n", i, start, sectors, sectors / 2048,
                  wizard::PartitionSummaryText(p).c_str());
  }
  // The table walk has said so already; the searches have not.
  if (clipped != 0 && search != "table")
    std::fprintf(stderr, "salvagemeister-cli: %u partition(s) run past the end of the disk and were clipped to it\n",
                 clipped);
  // This is 130 only when the whole-disk search was interrupted. Empty results still give 0.
  return status;
}

}  // namespace

extern const Command kPartitionsCommand{
    "partitions",
    "partitions [--search table|more|whole]",
    "List the Linux partitions: index, start sector, sector count, size in MB, file system (ext2, ext3, ext4) and "
    "where the partition came from (MBR, logical, GPT, found by search); a partition running past the end of the "
    "disk is clipped to it and marked (the TSV column Clipped holds the sectors the table gave). table (the "
    "default) walks the partition tables, GPT included (the backup header when the primary is damaged, a "
    "superblock search on 1 MiB boundaries when both are); more keeps those partitions and adds the ones whose "
    "superblock lies at a cylinder start or a 1 MiB boundary; whole searches every sector for superblocks "
    "(Ctrl-C stops it and lists what was found, exit status 130).",
    {{"search", true, "table, more or whole"}},
    RunPartitions};

}  // namespace sm::cli
