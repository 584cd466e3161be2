// raw_page.cpp --- StartRawRecovery's checks, the scan thread and the page's reaction to the scan's reports.
#include "raw/raw_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/product.h"

namespace sm::raw {
namespace {

// ProgressText(37) gives "37 % Completed".
std::string ProgressText(int percent) { return std::to_string(percent) + " % Completed"; }

void ShowPageMessage(const std::string& text, MessageIcon icon, const char* caption = kRawPageTitle) {
  ShowMessage({text, caption, icon, MessageButtons::Ok, true});
}

// Creates and removes a probe file. A unique name is used so that a file of the user's that happens to carry
// the probe's name is never overwritten or deleted.
bool CanCreateFileIn(const std::string& folder) {
  // mkstemp overwrites the six X's inside `probe` itself and creates the file exclusively.
  // Afterwards the string names the file that was actually created, and unlink removes that file.
  std::string probe = JoinPath(folder, "tempFileXXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

std::string TotalsHeading() { return std::string(51, ' ') + "Files Recovered"; }

std::vector<std::string> FileTypeRows() {
  std::vector<std::string> rows;
  // Rows follow the enum's numeric order, so row t belongs to static_cast<RawFileType>(t).
  for (size_t t = 0; t < kRawFileTypeCount; ++t) rows.emplace_back(FileTypeInfo(static_cast<RawFileType>(t)).rowText);
  return rows;
}

bool PrepareDestinationFolder(const std::string& folder) {
  if (folder.empty()) return false;
  if (CanCreateFileIn(folder)) return true;
  std::error_code ec;
  // Any error lands in `ec` and is not looked at. Whether the path is now a directory and the
  // second probe decide the result.
  std::filesystem::create_directory(folder, ec);
  // A folder that exists but takes no files would make the whole scan write nothing without a word.
  return std::filesystem::is_directory(folder, ec) && CanCreateFileIn(folder);
}

std::optional<uint64_t> ParseSectorNumber(const std::string& text) {
  uint64_t value = 0;
  // from_chars takes no sign, blank or '+'. "-5" and "+5" fail with an error code, "12a" stops
  // early and fails the ptr check, and a value above 2^64−1 gives result_out_of_range.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one scan's reports to the page, unless that scan has since been stopped.
class RawRecoveryPage::Reporter : public RawScanObserver {
 public:
  // The generation is fixed when the scan starts. Once ApplyStopped or a newer StartScan raises
  // the page's generation, every report from this object is dropped.
  Reporter(RawRecoveryPage* page, uint64_t generation) : page_(page), generation_(generation) {}

  void OnStatusText(const std::string& text) override {
    Apply([&](RawPageView& v) { v.statusText = text; });
  }
  void OnProgress(int percent) override {
    Apply([&](RawPageView& v) {
      v.progressValue = percent;
      v.progressText = ProgressText(percent);
    });
  }
  void OnTotalsSetUp(const std::vector<std::string>& rows) override {
    Apply([&](RawPageView& v) { v.totalsRows = rows; });
  }
  void OnTotalsRow(size_t row, const std::string& text) override {
    Apply([&](RawPageView& v) {
      // A row index outside the list set up by OnTotalsSetUp is ignored rather than growing the
      // list.
      if (row < v.totalsRows.size()) v.totalsRows[row] = text;
    });
  }
  void OnScanEnded() override {
    // This leaves the view as ApplyStopped does, but the generation is not raised, so any later
    // report of this scan still applies.
    Apply([&](RawPageView& v) {
      v.buttonCaption = kRestartCaption;
      v.statusText.clear();
      v.progressValue = 0;
      v.progressText = ProgressText(0);
      v.progressVisible = false;
      v.typeListEnabled = true;
      v.scopeButtonsEnabled = true;
      v.backEnabled = true;
      // The sector fields come back with the rest, so a range can be changed without choosing it again.
      v.sectorFieldsEnabled = v.scope == RawScope::SectorRange;
      v.totalsRows.clear();
    });
  }

 private:
  template <typename Change>
  void Apply(Change change) {
    {
      // The returning path also skips Changed() below, so a dropped report triggers no redraw.
      std::lock_guard<std::mutex> lock(page_->mutex_);
      if (page_->generation_ != generation_) return;
      change(page_->view_);
    }
    // Changed() runs after the lock is released, so a host that redraws at once and calls View()
    // does not block on mutex_.
    page_->Changed();
  }

  RawRecoveryPage* page_;
  uint64_t generation_;
};

RawRecoveryPage::RawRecoveryPage(size_t diskNumber, SectorReader* reader, RawPageHost* host)
    : diskNumber_(diskNumber), reader_(reader), host_(host) {}

// The worker is joined in the body, before the members are destroyed, so reporter_ and mutex_
// still exist while the worker uses them.
RawRecoveryPage::~RawRecoveryPage() {
  stopRequested_.store(true);
  if (worker_.joinable()) worker_.join();
}

void RawRecoveryPage::Changed() {
  if (host_) host_->PageChanged();
}

uint64_t RawRecoveryPage::DiskSectorsForPage() const { return StoredDiskSectors(diskNumber_).value_or(0); }

void RawRecoveryPage::ChooseEntireDisk() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    view_.scope = RawScope::EntireDisk;
    view_.startText.clear();
    view_.endText.clear();
    view_.sectorFieldsEnabled = false;
  }
  Changed();
}

void RawRecoveryPage::ChooseSectorRange() {
  // The stored size is read before the lock is taken. It is 0 when the store has no usable value,
  // and End then shows "0".
  const uint64_t sectors = DiskSectorsForPage();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    view_.scope = RawScope::SectorRange;
    view_.startText = "0";
    view_.endText = std::to_string(sectors);
    view_.sectorFieldsEnabled = true;
  }
  Changed();
}

// No Changed() here: the edit comes from the field the GUI already shows.
void RawRecoveryPage::SetStartText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.startText = text;
}

void RawRecoveryPage::SetEndText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.endText = text;
}

void RawRecoveryPage::SetTypeChecked(RawFileType type, bool checked) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.typeChecked[static_cast<size_t>(type)] = checked;
}

RawPageView RawRecoveryPage::View() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_;
}

// The caption doubles as the running flag. StartScan sets kStopCaption, and ApplyStopped and
// OnScanEnded set kRestartCaption.
bool RawRecoveryPage::ScanRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_.buttonCaption == kStopCaption;
}

void RawRecoveryPage::WaitForScan() {
  if (worker_.joinable()) worker_.join();
}

std::optional<RawScanResult> RawRecoveryPage::LastResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastResult_;
}

void RawRecoveryPage::PressStartStop() {
  // The checks below work on a copy, so edits made meanwhile do not change what this press starts.
  const RawPageView v = View();
  bool anyType = false;
  for (bool checked : v.typeChecked) anyType = anyType || checked;
  if (!anyType) {
    ShowPageMessage("Please select file type for recovery", MessageIcon::Information);
    return;
  }
  RawScanSettings settings;
  settings.diskNumber = diskNumber_;
  settings.reader = reader_;
  settings.selected = v.typeChecked;
  if (v.scope == RawScope::SectorRange) {
    auto end = ParseSectorNumber(v.endText);
    // End is checked before Start. A bad End is replaced by the disk's size in sectors, while a
    // bad Start is left as typed.
    if (!end) {
      ShowPageMessage("Invalid End Sector", MessageIcon::Error);
      SetEndText(std::to_string(DiskSectorsForPage()));
      Changed();
      return;
    }
    auto start = ParseSectorNumber(v.startText);
    if (!start) {
      ShowPageMessage("Invalid Start Sector", MessageIcon::Error);
      return;
    }
    // Equal values are refused too: Start 100 with End 100 gives this message.
    if (*start >= *end) {
      ShowPageMessage("Start sector should be less than End sector", MessageIcon::Error);
      return;
    }
    settings.startSector = *start;
    settings.endSector = *end;
  } else {
    settings.startSector = 0;
    // With no stored size this is 0, and RunRawScan's loop then never runs.
    settings.endSector = DiskSectorsForPage();
  }

  // The caption, not the worker's state, decides whether this press starts or stops a scan.
  if (v.buttonCaption != kStopCaption) {
    auto destination = host_ ? host_->ChooseDestinationFolder() : std::nullopt;
    if (!destination) return;
    if (!PrepareDestinationFolder(*destination)) {
      ShowPageMessage("Unable to Create Directory", MessageIcon::Error, kFixedTitle);
      return;
    }
    settings.destination = *destination;
    StartScan(settings);
    return;
  }

  // The caption says a scan runs, but there is no thread to stop, so no question is asked.
  if (!worker_.joinable()) return;
  const MessageResult answer = ShowMessage(
      {"Do you want to terminate this process ?", kRawPageTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  if (answer != MessageResult::Yes) return;
  // The worker stops at its next window or chunk; the page shows the stop at once and drops whatever the
  // worker still reports. It is not joined here: it may be waiting for an answer on this very thread.
  stopRequested_.store(true);
  ApplyStopped();
}

void RawRecoveryPage::ApplyStopped() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raising the generation makes every later Apply of the running scan's Reporter return without
    // touching the view.
    ++generation_;
    view_.sectorFieldsEnabled = view_.scope == RawScope::SectorRange;
    view_.backEnabled = true;
    view_.typeListEnabled = true;
    view_.scopeButtonsEnabled = true;
    view_.progressVisible = false;
    view_.progressValue = 0;
    view_.progressText = ProgressText(0);
    view_.statusText.clear();
    view_.buttonCaption = kRestartCaption;
    view_.totalsRows.clear();
  }
  Changed();
}

void RawRecoveryPage::StartScan(const RawScanSettings& settings) {
  // A scan stopped earlier may still be finishing its last window or chunk.
  if (worker_.joinable()) worker_.join();
  // The flag is cleared only after the join, so a previous worker never sees its stop request
  // withdrawn.
  stopRequested_.store(false);
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++generation_;
    view_.buttonCaption = kStopCaption;
    view_.typeListEnabled = false;
    view_.scopeButtonsEnabled = false;
    view_.sectorFieldsEnabled = false;
    view_.statusText = "Searching Disk - " + std::to_string(diskNumber_);
    view_.backEnabled = false;
    view_.progressVisible = true;
    // LastResult() returns nothing until this scan's worker stores its result.
    lastResult_.reset();
  }
  Changed();
  // Replacing reporter_ destroys the previous Reporter. Its worker has already been joined above,
  // so nothing still calls it.
  reporter_ = std::make_unique<Reporter>(this, generation);
  // `settings` is copied into the thread, so the caller's copy may go out of scope; the reporter
  // is passed as a raw pointer owned by reporter_.
  worker_ = std::thread([this, settings, reporter = reporter_.get()] {
    RawScanResult result = RunRawScan(settings, reporter, &stopRequested_);
    // The result is stored under mutex_, the lock that LastResult() takes.
    std::lock_guard<std::mutex> lock(mutex_);
    lastResult_ = result;
  });
}

}  // namespace sm::raw
