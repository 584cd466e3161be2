// raw_page.h --- the raw-recovery page without its widgets: inputs, their checks, the running scan and what
// the page shows.
//
// The GUI renders RawPageView and forwards clicks and edits; the page starts the scan on a worker thread of
// its own and applies the worker's reports to the view under a lock, so View() may be read from any thread at
// any time. RawPageHost::PageChanged tells the GUI to redraw (it is called on the worker's thread too).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "raw/raw_scan.h"

namespace sm::raw {

// The title of the raw page's own messages and of its stop question.
inline constexpr const char* kRawPageTitle = "Salvagemeister for Windows";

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
  std::array<bool, kRawFileTypeCount> typeChecked{};
  bool typeListEnabled = true;
  bool backEnabled = true;
  std::string buttonCaption = kStartCaption;
  std::string statusText;
  bool progressVisible = false;
  int progressValue = 0;
  std::string progressText;  // the percentage followed by " % Completed"
  std::vector<std::string> totalsRows;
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
  // The view has changed (any thread).
  virtual void PageChanged() {}
};

// Makes sure files can be created in `folder`: a probe file is created and removed; when that fails the folder
// is created (one level) and probed again. False when no file can be created in it.
bool PrepareDestinationFolder(const std::string& folder);

// A non-negative decimal sector number ("123"); nullopt for anything else.
std::optional<uint64_t> ParseSectorNumber(const std::string& text);

class RawRecoveryPage {
 public:
  RawRecoveryPage(size_t diskNumber, SectorReader* reader, RawPageHost* host);
  // Stops a running scan and waits for its thread.
  ~RawRecoveryPage();
  RawRecoveryPage(const RawRecoveryPage&) = delete;
  RawRecoveryPage& operator=(const RawRecoveryPage&) = delete;

  // "Entire Disk": empties and disables the sector fields. "Sector Range": Start 0, End the disk's size in
  // sectors (from the disk description store), both enabled.
  void ChooseEntireDisk();
  void ChooseSectorRange();
  void SetStartText(const std::string& text);
  void SetEndText(const std::string& text);
  void SetTypeChecked(RawFileType type, bool checked);

  // The start/stop button (StartRawRecovery): checks the inputs, asks for the destination and starts the scan;
  // while a scan runs, asks "Do you want to terminate this process ?" and on Yes stops it.
  void PressStartStop();

  // Asks a running scan to end at its next window, without the question (the window is closing).
  void RequestStop() { stopRequested_.store(true); }

  RawPageView View() const;
  bool ScanRunning() const;
  // Waits until the scan's thread has finished (tests; the GUI at shutdown after answering pending questions).
  void WaitForScan();
  // The last scan's outcome once its thread has finished.
  std::optional<RawScanResult> LastResult() const;

 private:
  class Reporter;
  void StartScan(const RawScanSettings& settings);
  void ApplyStopped();
  void Changed();
  uint64_t DiskSectorsForPage() const;

  const size_t diskNumber_;
  SectorReader* reader_;
  RawPageHost* host_;
  mutable std::mutex mutex_;
  RawPageView view_;
  uint64_t generation_ = 0;  // reports of an earlier (stopped) scan are dropped
  std::atomic<bool> stopRequested_{false};
  std::thread worker_;
  std::unique_ptr<Reporter> reporter_;
  std::optional<RawScanResult> lastResult_;
};

}  // namespace sm::raw
