// raw_page_model.cpp --- StartRawRecovery's checks, the scan the page asks for and its reaction to the scan's
// reports.
#include "wizard/raw_page_model.h"

#include <charconv>

#include "platform/message_box.h"
#include "platform/product.h"
#include "raw/destination_folder.h"
#include "wizard/raw_scan_summary.h"
#include "wizard/time_left.h"

namespace sm::wizard {

using raw::FileTypeInfo;
using raw::kRawFileTypeCount;
using raw::PrepareDestinationFolder;
using raw::RawFileType;
using raw::RawScanResult;
using raw::RawScanSettings;

namespace {

std::string ProgressText(int percent) { return std::to_string(percent) + " % Completed"; }

void ShowPageMessage(const std::string& text, MessageIcon icon, const char* caption = kRawPageTitle) {
  ShowMessage({text, caption, icon, MessageButtons::Ok, true});
}

}  // namespace

std::string TotalsHeading() { return std::string(51, ' ') + "Files Recovered"; }

std::vector<std::string> FileTypeRows() {
  std::vector<std::string> rows;
  for (size_t t = 0; t < kRawFileTypeCount; ++t) rows.emplace_back(FileTypeInfo(static_cast<RawFileType>(t)).rowText);
  return rows;
}

std::optional<uint64_t> ParseSectorNumber(const std::string& text) {
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one scan's reports to the page, unless that scan has since been stopped.
class RawPageModel::Reporter : public raw::RawScanObserver {
 public:
  Reporter(RawPageModel* page, uint64_t generation, std::vector<bool> selected)
      : page_(page), generation_(generation), selected_(std::move(selected)) {}

  void OnStatusText(const std::string& text) override {
    Apply([&](RawPageView& v) { v.statusText = text; });
  }
  void OnProgress(int percent) override {
    const auto left = timeLeft_.Update(percent / 100.0, TimeLeftEstimate::Clock::now());
    Apply([&](RawPageView& v) {
      v.progressValue = percent;
      v.progressText = ProgressText(percent) + (left ? ", " + TimeLeftText(*left) : std::string());
    });
  }
  void OnTotalsSetUp(const std::vector<std::string>& rows) override {
    Apply([&](RawPageView& v) { v.totalsRows = rows; });
  }
  void OnTotalsRow(size_t row, const std::string& text) override {
    Apply([&](RawPageView& v) {
      if (row < v.totalsRows.size()) v.totalsRows[row] = text;
    });
  }
  void OnScanEnded() override {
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
      // The totals stay until the next scan starts: an empty list would look as if no scan had run. A scan that
      // found nothing has not listed its types yet, so each chosen type is listed with its count of 0.
      if (v.totalsRows.empty())
        for (size_t t = 0; t < selected_.size() && t < kRawFileTypeCount; ++t)
          if (selected_[t]) v.totalsRows.push_back(raw::TotalLine(static_cast<RawFileType>(t), 0));
    });
  }

 private:
  template <typename Change>
  void Apply(Change change) {
    {
      std::lock_guard<std::mutex> lock(page_->mutex_);
      if (page_->generation_ != generation_) return;
      change(page_->view_);
    }
    page_->Changed();
  }

  RawPageModel* page_;
  uint64_t generation_;
  std::vector<bool> selected_;  // the types the scan looks for
  TimeLeftEstimate timeLeft_;   // the scan reports from one thread
};

RawPageModel::RawPageModel(size_t diskNumber, SectorReader* reader, RawPageHost* host)
    : diskNumber_(diskNumber), reader_(reader), host_(host) {}

void RawPageModel::Changed() {
  if (host_) host_->PageChanged();
}

uint64_t RawPageModel::DiskSectorsForPage() const { return raw::StoredDiskSectors(diskNumber_).value_or(0); }

void RawPageModel::ChooseEntireDisk() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    view_.scope = RawScope::EntireDisk;
    view_.startText.clear();
    view_.endText.clear();
    view_.sectorFieldsEnabled = false;
  }
  Changed();
}

void RawPageModel::ChooseSectorRange() {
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

void RawPageModel::SetStartText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.startText = text;
}

void RawPageModel::SetEndText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.endText = text;
}

void RawPageModel::SetTypeChecked(RawFileType type, bool checked) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.typeChecked[static_cast<size_t>(type)] = checked;
}

RawPageView RawPageModel::View() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_;
}

bool RawPageModel::ScanRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_.buttonCaption == kStopCaption;
}

void RawPageModel::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) stop_->store(true);
}

void RawPageModel::ScanEnded(uint64_t generation) {
  bool stillShownRunning = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stillShownRunning = generation == generation_ && view_.buttonCaption == kStopCaption;
  }
  // The worker is gone but the page still shows it running: the scan failed before it could say it had ended.
  if (stillShownRunning) ApplyStopped();
  ShowSummary(generation);
}

void RawPageModel::ShowSummary(uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The totals alone do not tell which files were cut short or could not be written. A scan stopped by the user
    // is summed up too once its worker is done (the file it was writing is among the partial ones), unless it
    // had written nothing at all: its list then stays as the stop left it.
    if (generation != startedGeneration_ || view_.buttonCaption == kStopCaption || !lastResult_ || lastResult_->refused)
      return;
    const RawScanResult& result = *lastResult_;
    uint64_t written = result.partialFiles.size() + result.failedFiles.size();
    for (uint64_t count : result.counts) written += count;
    if (result.stopped && written == 0) return;
    view_.totalsRows = ScanSummaryRows(startedSelected_, *lastResult_, startedDestination_);
    view_.notWholeFromRow = SelectedTypeCount(startedSelected_);
  }
  Changed();
}

std::optional<RawScanResult> RawPageModel::LastResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastResult_;
}

void RawPageModel::PressStartStop() {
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
    if (*start >= *end) {
      ShowPageMessage("Start sector should be less than End sector", MessageIcon::Error);
      return;
    }
    settings.startSector = *start;
    settings.endSector = *end;
  } else {
    settings.startSector = 0;
    settings.endSector = DiskSectorsForPage();
  }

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

  if (!stop_) return;
  const MessageResult answer = ShowMessage(
      {"Do you want to terminate this process ?", kRawPageTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  if (answer != MessageResult::Yes) return;
  // The worker stops at its next window or chunk; the page shows the stop at once and drops whatever the
  // worker still reports. It is not waited for here: it may be waiting for an answer on this very thread.
  RequestStop();
  ApplyStopped();
}

void RawPageModel::ApplyStopped() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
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
  }
  Changed();
}

void RawPageModel::StartScan(const RawScanSettings& settings) {
  uint64_t generation = 0;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++generation_;
    startedGeneration_ = generation;
    view_.notWholeFromRow = SIZE_MAX;
    startedSelected_ = settings.selected;
    startedDestination_ = settings.destination;
    stop_ = stop;
    view_.buttonCaption = kStopCaption;
    view_.typeListEnabled = false;
    view_.scopeButtonsEnabled = false;
    view_.sectorFieldsEnabled = false;
    view_.statusText = "Searching Disk - " + std::to_string(diskNumber_);
    view_.backEnabled = false;
    view_.progressVisible = true;
    view_.totalsRows.clear();
    lastResult_.reset();
  }
  Changed();
  // Each scan has its own reporter: one stopped earlier may still be ending its last window.
  auto reporter = std::make_shared<Reporter>(this, generation,
                                             std::vector<bool>(settings.selected.begin(), settings.selected.end()));
  host_->RunScan(
      [this, settings, stop, reporter, generation] {
        RawScanResult result = raw::RunRawScan(settings, reporter.get(), stop.get());
        if (result.refused) ShowPageMessage("Invalid Start Sector", MessageIcon::Error, kAppTitle);
        std::lock_guard<std::mutex> lock(mutex_);
        // A stopped scan that ends after the next one has started leaves that one's result alone.
        if (generation == startedGeneration_) lastResult_ = result;
      },
      [this, generation] { ScanEnded(generation); });
}

}  // namespace sm::wizard
