// command_disks.cpp --- "disks": the disks the enumeration lists, with what it stored about them.
#include <cstdio>

#include "cli/command.h"
#include "cli/disk_enumeration_cli.h"
#include "disk/disk_store.h"

namespace sm::cli {
namespace {

// Prints one row per disk number the enumeration returns, each filled from the stored description
// of that disk. Under --tsv a header row comes first. It returns 0 even when no disk is listed.
int RunDisks(const CommandContext& context) {
  const std::vector<size_t> numbers = EnumerateDisksForCli();
  if (context.global.tsv) std::printf("Number\tLabel\tCylinders\tHeads\tSectorsPerTrack\tSizeMB\tModel\tMediaType\n");
  for (size_t n : numbers) {
    const DiskInfo info = ReadStoredDisk(n);
    // The size is turned into whole megabytes before printing, and the result is printed with %d
    // because it is an int32_t.
    const int32_t megabytes = DiskSizeMegabytes(info.sizeBytes);
    if (context.global.tsv) {
      std::printf("%zu\t%s\t%s\t%s\t%s\t%d\t%s\t%s\n", n, info.label.c_str(), info.cylinders.c_str(),
                  info.heads.c_str(), info.sectorsPerTrack.c_str(), megabytes, info.model.c_str(),
                  info.mediaType.c_str());
    } else {
      std::printf("%zu  %s  cylinders %s  heads %s  sectors/track %s  %d MB  model '%s'  media '%s'\n", n,
                  info.label.c_str(), info.cylinders.c_str(), info.heads.c_str(), info.sectorsPerTrack.c_str(),
                  megabytes, info.model.c_str(), info.mediaType.c_str());
    }
  }
  // With no disk listed, stdout still carries the TSV header and the exit status stays 0. The note
  // goes to stderr so that piped output keeps only rows.
  if (numbers.empty()) std::fprintf(stderr, "salvagemeister-cli: no disk was listed\n");
  return 0;
}

}  // namespace

extern const Command kDisksCommand{
    "disks",
    "disks",
    "List the disks as the program enumerates them (the route follows SALVAGEMEISTER_PLATFORM): number, label, "
    "cylinders, heads, sectors per track, size in MB, model, media type. Rebuilds the disk description store.",
    {},
    RunDisks};

}  // namespace sm::cli
