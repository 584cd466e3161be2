// raw_scan.h --- the raw scan: a sector range read window by window, every delimited document written out.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/sector_reader.h"
#include "raw/carve_signatures.h"
#include "raw/carved_file.h"
#include "raw/document_tracker.h"

namespace sm::raw {

// What the scan keeps read ahead of it (ScanStream): 8 MiB, in reads of 512 KiB. Documents that end within it
// are measured and written from memory. A chunk is small enough to be still in the processor's cache when it is
// searched after its copy from the page cache.
inline constexpr uint32_t kScanChunkSectors = 1024;  // 512 KiB
inline constexpr size_t kScanChunks = 16;

struct RawScanSettings {
  size_t diskNumber = 0;           // names the disk's records in the disk description store
  SectorReader* reader = nullptr;  // the disk's reader; without one every sector reads as zeros
  uint64_t startSector = 0;
  uint64_t endSector = 0;                          // the scan reads windows while the current sector is below it
  std::string destination;                         // an existing folder; files are written only inside it
  std::array<bool, kRawFileTypeCount> selected{};  // by RawFileType
};

// What the scan shows while it runs. Called on the scanning thread; implementations that drive a screen post
// the values to their own thread.
class RawScanObserver {
 public:
  virtual ~RawScanObserver() = default;
  // " Searching Sector :- " followed by the sector a window begins at.
  virtual void OnStatusText(const std::string& text) = 0;
  // The percentage, only when it has grown; 100 at most.
  virtual void OnProgress(int percent) = 0;
  // The first file written: the totals list is emptied and gets one row per selected type, in type order.
  virtual void OnTotalsSetUp(const std::vector<std::string>& rows) = 0;
  // Row `row` of the totals list now reads `text` ("Total Excel File(s) Recovered :  3").
  virtual void OnTotalsRow(size_t row, const std::string& text) = 0;
  // A file written whole or, for a truncated document, as "<name>.partial".
  virtual void OnFileWritten(const CarvedFile& /*file*/) {}
  // A file that could not be written (nothing of it is left in the destination).
  virtual void OnFileFailed(const CarvedFile& /*file*/) {}
  // The scan has ended by itself (not when it was stopped).
  virtual void OnScanEnded() = 0;
};

struct RawScanResult {
  bool refused = false;                              // the range was refused before anything was read
  bool stopped = false;                              // the stop flag ended the scan
  uint64_t documentsDelimited = 0;                   // scanSequence at the end
  std::array<uint64_t, kRawFileTypeCount> counts{};  // files written whole, per type
  std::vector<std::string> partialFiles;             // truncated documents and files whose writing was stopped
  std::vector<std::string> failedFiles;              // "path: reason" of each file that could not be written
  uint64_t lastSectorRead = 0;                       // the sector after the last window read
};

// The totals line of a type with its count: "Total Word File(s) Recovered :  2".
std::string TotalLine(RawFileType type, uint64_t count);

// Writes one delimited document (WriteCarvedFile): skips it when its type is not selected, then writes
// <destination>/<stem><sequence><extension> (with the partial suffix when it is truncated). Only files written
// whole count in the totals; partial and failed files are listed apart. nullopt when nothing was to be written.
class CarvedFileWriter {
 public:
  CarvedFileWriter(const RawScanSettings& settings, RawScanObserver* observer, const std::atomic<bool>* stop);
  std::optional<CarvedFile> WriteCarvedFile(ByteSource& source, const ClosedDocument& document, uint64_t sequence);
  const std::array<uint64_t, kRawFileTypeCount>& counts() const { return counts_; }
  const std::vector<std::string>& partialFiles() const { return partial_; }
  const std::vector<std::string>& failedFiles() const { return failed_; }

 private:
  const RawScanSettings& settings_;
  RawScanObserver* observer_;
  const std::atomic<bool>* stop_;
  std::array<uint64_t, kRawFileTypeCount> counts_{};
  std::array<size_t, kRawFileTypeCount> totalsRow_{};
  bool totalsSetUp_ = false;
  std::vector<std::string> partial_, failed_;
};

// Reads `count` sectors from `first` of disk `disk` for the scan: one large read is tried first; when it fails
// the run is read again in 20-sector requests under the bad-sector policy. Sectors that cannot be read (and
// sectors past the disk's end) are zeros. Every disk read of raw recovery goes through here.
void ReadScanSectors(SectorReader* disk, uint64_t first, uint32_t count, uint8_t* buffer);

// Fills `window` (kWindowBytes) with the 800 sectors from `first` of disk `disk`.
void FillScanWindow(SectorReader* disk, uint64_t first, uint8_t* window);

// The worker body. Walks [startSector, endSector) in 800-sector windows (the last one may read past the end),
// delimits documents and writes them; a window after a document that ends beyond it begins where the document
// ends. Documents are measured within the range (and the disk): one reaching past it is truncated. `stop` is
// looked at between windows and between the chunks of a file.
// A start after the end is refused with "Invalid Start Sector".
RawScanResult RunRawScan(const RawScanSettings& settings, RawScanObserver* observer, const std::atomic<bool>* stop);

// The disk's size in sectors from the disk description store ("SV Windows\Size", value "Disk<N>", bytes);
// nullopt when the store holds no usable size for it.
std::optional<uint64_t> StoredDiskSectors(size_t diskNumber);

}  // namespace sm::raw
