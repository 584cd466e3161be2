// command_carve.cpp --- "carve": raw recovery of documents, archives and images from a sector range.
#include <cstdio>
#include <sstream>

#include "cli/command.h"
#include "cli/progress_line.h"
#include "platform/disk_device.h"
#include "raw/destination_folder.h"
#include "raw/raw_scan.h"

namespace sm::cli {
namespace {

using raw::RawFileType;

// Progress on stderr; the files written are listed on stdout as they come.
class CarveProgress : public raw::RawScanObserver {
 public:
  // The totals rows from the scan are ignored here; RunCarve prints its own totals after the scan.
  explicit CarveProgress(bool quiet) : line_(quiet) {}
  void OnStatusText(const std::string& text) override {
    status_ = text;
    line_.Update(status_, percent_);
  }
  void OnProgress(int percent) override {
    percent_ = percent;
    line_.Update(status_, percent_);
  }
  void OnTotalsSetUp(const std::vector<std::string>&) override {}
  void OnTotalsRow(size_t, const std::string&) override {}
  void OnScanEnded() override { line_.Finish(); }

 private:
  ProgressLine line_;
  std::string status_;
  int percent_ = 0;
};

// The stems in the enum's order, lowered by shifting each letter from 'A'-'Z' to 'a'-'z' (DOC
// becomes doc), joined by commas. This is also the default for --types.
std::string TypeNames() {
  std::string names;
  for (size_t t = 0; t < raw::kRawFileTypeCount; ++t) {
    std::string stem(raw::FileTypeInfo(static_cast<RawFileType>(t)).stem);
    for (char& c : stem) c = static_cast<char>(c - 'A' + 'a');
    names += (t ? "," : "") + stem;
  }
  return names;
}

// Every comma-separated word must equal one lowered stem; repeats just set the same flag again. An
// empty word, as in "doc,,jpg", is unknown and throws. An empty text yields no word, so nothing is
// selected and that throws too.
std::array<bool, raw::kRawFileTypeCount> ParseTypes(const std::string& text) {
  std::array<bool, raw::kRawFileTypeCount> selected{};
  std::stringstream list(text);
  std::string word;
  bool any = false;
  while (std::getline(list, word, ',')) {
    bool known = false;
    for (size_t t = 0; t < raw::kRawFileTypeCount; ++t) {
      std::string stem(raw::FileTypeInfo(static_cast<RawFileType>(t)).stem);
      for (char& c : stem) c = static_cast<char>(c - 'A' + 'a');
      if (word == stem) selected[t] = known = any = true;
    }
    if (!known) throw UsageError{"--types takes " + TypeNames() + " separated by commas, not '" + word + "'"};
  }
  if (!any) throw UsageError{"--types needs at least one of " + TypeNames()};
  return selected;
}

// Checks run in order: --to, --types, the --start/--end pairing, then the disk's readability, and
// only after those the range and the destination folder.
int RunCarve(const CommandContext& context) {
  const CommandOptions& o = context.options;
  auto to = o.Value("to");
  if (!to || to->empty()) throw UsageError{"carve needs --to DIR"};
  raw::RawScanSettings settings;
  settings.diskNumber = context.global.diskNumber;
  settings.reader = &context.Disk().reader();
  settings.selected = ParseTypes(o.Value("types").value_or(TypeNames()));
  if (o.Has("start") != o.Has("end")) throw UsageError{"--start and --end go together"};
  RequireReadableDisk(settings.diskNumber);
  if (o.Has("start")) {
    settings.startSector = ParseUnsignedOption("start", *o.Value("start"));
    settings.endSector = ParseUnsignedOption("end", *o.Value("end"));
    // The end sector is excluded, so start must be strictly below it; --start 5 --end 5 is
    // refused.
    if (settings.startSector >= settings.endSector) throw CommandError{"Start sector should be less than End sector"};
  } else {
    // The whole disk, sized by the device itself. The disk description store may hold the size of another disk
    // that had this number when it was last enumerated; only a device that cannot tell its size is sized by it.
    auto sectors = settings.reader->SectorCount();
    if (!sectors) sectors = raw::StoredDiskSectors(settings.diskNumber);
    // When neither the device nor the store knows the size, the end is 0.
    settings.endSector = sectors.value_or(0);
  }
  if (!raw::PrepareDestinationFolder(*to)) throw CommandError{"Unable to Create Directory: " + *to};
  settings.destination = *to;

  CarveProgress progress(context.global.quiet);
  // The scan reports a start it refuses instead of throwing; it is turned into a CommandError
  // here.
  raw::RawScanResult result = raw::RunRawScan(settings, &progress, nullptr);
  if (result.refused) throw CommandError{"Invalid Start Sector"};
  // Totals are printed only for the selected types, in enum order; --tsv prints the upper-case
  // stem, a tab and the count.
  for (size_t t = 0; t < raw::kRawFileTypeCount; ++t) {
    if (!settings.selected[t]) continue;
    const auto type = static_cast<RawFileType>(t);
    if (context.global.tsv)
      std::printf("%s\t%llu\n", std::string(raw::FileTypeInfo(type).stem).c_str(),
                  static_cast<unsigned long long>(result.counts[t]));
    else
      std::printf("%s\n", raw::TotalLine(type, result.counts[t]).c_str());
  }
  // Files that are not whole are never in the totals: they are named, so the user knows which to distrust.
  if (!result.partialFiles.empty()) {
    std::printf("Partial file(s), cut short and not counted above :  %zu\n", result.partialFiles.size());
    for (const auto& path : result.partialFiles) std::printf("  %s\n", path.c_str());
  }
  if (!result.failedFiles.empty()) {
    std::printf("File(s) that could not be written :  %zu\n", result.failedFiles.size());
    for (const auto& failure : result.failedFiles) std::printf("  %s\n", failure.c_str());
  }
  // An unwritten file outranks a partial one: with both, the exit status is 1, not 3.
  if (!result.failedFiles.empty()) return 1;
  if (!result.partialFiles.empty()) return 3;
  return 0;
}

}  // namespace

// Defined extern so that the command table in commands.cpp can refer to this entry from another
// file.
extern const Command kCarveCommand{
    "carve",
    "carve --to DIR [--types doc,xls,ppt,zip,jpg,png,pdf] [--start S --end E]",
    "Raw recovery: scan the disk (or sectors S to E) for Word, Excel, PowerPoint, ZIP (also .docx, .xlsx, .pptx, "
    ".odt, .ods, .odp), JPEG, PNG and PDF files and write each one found into DIR as DOC1.DOC, DOCX2.DOCX, "
    "JPG3.JPG, ...; a document cut short is written as NAME.partial. Prints the totals per type (files written "
    "whole) and names the partial files and those that could not be written. Exit status: 0 every file written "
    "whole, 3 some files partial, 1 some file could not be written.",
    {{"to", true, "the folder the documents are written to (created when missing, one level)"},
     {"types", true, "the types to write, comma separated (default: all of doc,xls,ppt,zip,jpg,png,pdf)"},
     {"start", true, "first sector of the range"},
     {"end", true, "the range ends before this sector"}},
    RunCarve};

}  // namespace sm::cli
