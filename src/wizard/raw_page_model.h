// raw_page_model.h --- the raw-recovery page without its widgets: inputs, their checks, the scan it asks for and
// what the page shows.
//
// The GUI renders RawPageView and forwards clicks and edits. The page owns no thread: it asks its host to run the
// scan on a worker, and applies the worker's reports to the view under a lock, so View() may be read from any
// thread at any time. RawPageHost::PageChanged tells the GUI to redraw (it is called on the worker's thread too).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/product.h"
#include "raw/raw_scan.h"

namespace sm::wizard {

// The title of the raw page's own messages and of its stop question: the product's own title.
inline constexpr const char* kRawPageTitle = kAppTitle;

inline constexpr const char* kStartCaption = "Start &Recovery";
inline constexpr const char* kStopCaption = "&Stop Searching";
inline constexpr const char* kRestartCaption = "&Start Recovery";

enum class RawScope { EntireDisk, SectorRange };

struct RawPageView {
  RawScope scope = RawScope::EntireDisk;
  bool scopeButtonsEnabled = true;
  std::string startText;  // "Start Sector"
  std::string endText;    // "End Sector"
  bool sectorFieldsEnabled = false;
  std::array<bool, raw::kRawFileTypeCount> typeChecked{};
  bool typeListEnabled = true;
  bool backEnabled = true;
  std::string buttonCaption = kStartCaption;
  std::string statusText;
  bool progressVisible = false;
  int progressValue = 0;
  std::string progressText;  // the percentage followed by " % Completed"
  // While a scan runs, its totals; once its worker has ended, the scan's summary (ScanSummaryRows): the totals,
  // then the files written partial and those that could not be written.
  std::vector<std::string> totalsRows;
  // The summary's rows from this one on name files that are not whole (drawn marked); past the end for none.
  size_t notWholeFromRow = SIZE_MAX;
};

// The totals list's one column heading: 51 blanks, then "Files Recovered".
std::string TotalsHeading();

// The row texts of the file-type list, in type order.
std::vector<std::string> FileTypeRows();

// The services the page asks of the GUI.
class RawPageHost {
 public:
  virtual ~RawPageHost() = default;
  // The File Saving dialog: the destination folder, or nullopt when the user cancels.
  virtual std::optional<std::string> ChooseDestinationFolder() = 0;
  // Runs `scan` on a worker, once any scan the page started before has ended, and calls `ended` on the page's
  // thread once it has ended, however it ended. The page lives until then.
  virtual void RunScan(std::function<void()> scan, std::function<void()> ended) = 0;
  // The view has changed (any thread).
  virtual void PageChanged() {}
};

// A non-negative decimal sector number ("123"); nullopt for anything else.
std::optional<uint64_t> ParseSectorNumber(const std::string& text);

class RawPageModel {
 public:
  RawPageModel(size_t diskNumber, SectorReader* reader, RawPageHost* host);
  RawPageModel(const RawPageModel&) = delete;
  RawPageModel& operator=(const RawPageModel&) = delete;

  // "Entire Disk": empties and disables the sector fields. "Sector Range": Start 0, End the disk's size in
  // sectors (from the disk description store), both enabled.
  void ChooseEntireDisk();
  void ChooseSectorRange();
  void SetStartText(const std::string& text);
  void SetEndText(const std::string& text);
  void SetTypeChecked(raw::RawFileType type, bool checked);

  // The start/stop button (StartRawRecovery): checks the inputs, asks for the destination and has the scan
  // started; while a scan runs, asks "Do you want to terminate this process ?" and on Yes stops it.
  void PressStartStop();

  // Asks a running scan to end at its next window, without the question (the window is closing). Any thread.
  void RequestStop();

  RawPageView View() const;
  bool ScanRunning() const;
  // The last scan's outcome once it has returned.
  std::optional<raw::RawScanResult> LastResult() const;

 private:
  class Reporter;
  void StartScan(const raw::RawScanSettings& settings);
  void ApplyStopped();
  // Scan `generation` has ended, however it ended.
  void ScanEnded(uint64_t generation);
  // The report list shows what scan `generation` wrote, unless a later scan has been started since.
  void ShowSummary(uint64_t generation);
  void Changed();
  uint64_t DiskSectorsForPage() const;

  const size_t diskNumber_;
  SectorReader* reader_;
  RawPageHost* host_;
  mutable std::mutex mutex_;
  RawPageView view_;
  uint64_t generation_ = 0;  // reports of an earlier (stopped) scan are dropped
  // Each scan has a flag of its own: a stopped scan that is still ending its window is never started again.
  std::shared_ptr<std::atomic<bool>> stop_;
  std::optional<raw::RawScanResult> lastResult_;
  // The latest scan started: its generation, and what its summary needs.
  uint64_t startedGeneration_ = 0;
  std::array<bool, raw::kRawFileTypeCount> startedSelected_{};
  std::string startedDestination_;
};

}  // namespace sm::wizard
