// raw_scan.cpp --- the scanning loop, the window fill and WriteCarvedFile's bookkeeping.
#include "raw/raw_scan.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "disk/disk_store.h"
#include "disk/sector_reader.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm::raw {
namespace {

constexpr uint32_t kRequestSectors = 20;

}  // namespace

std::string TotalLine(RawFileType type, uint64_t count) {
  return std::string(FileTypeInfo(type).totalLine) + std::to_string(count);
}

CarvedFileWriter::CarvedFileWriter(const RawScanSettings& settings, RawScanObserver* observer,
                                   const std::atomic<bool>* stop)
    : settings_(settings), observer_(observer), stop_(stop) {}

bool CarvedFileWriter::WriteCarvedFile(uint64_t start, uint64_t end, uint8_t type, uint64_t sequence) {
  auto refined = RefineOleType(settings_.reader, type, start, end);
  if (!refined || *refined >= kRawFileTypeCount) return false;
  const auto fileType = static_cast<RawFileType>(*refined);
  const size_t index = *refined;
  if (!settings_.selected[index]) return false;

  const std::string path = JoinPath(settings_.destination, CarvedFileName(fileType, sequence));
  const bool capped = fileType != RawFileType::Zip;
  auto file = WriteDocumentSectors(settings_.reader, start, end, capped, path, stop_);
  if (!file) return false;  // cannot be created: skipped without a word, and not counted
  file->type = fileType;

  ++counts_[index];
  if (!totalsSetUp_) {
    std::vector<std::string> rows;
    for (size_t t = 0; t < kRawFileTypeCount; ++t) {
      if (!settings_.selected[t]) continue;
      totalsRow_[t] = rows.size();
      rows.push_back(TotalLine(static_cast<RawFileType>(t), 0));
    }
    totalsSetUp_ = true;
    if (observer_) observer_->OnTotalsSetUp(rows);
  }
  if (observer_) {
    observer_->OnTotalsRow(totalsRow_[index], TotalLine(fileType, counts_[index]));
    observer_->OnFileWritten(*file);
  }
  return true;
}

void FillScanWindow(SectorReader* disk, uint64_t first, uint8_t* window) {
  // The window is filled with one large read so that a scan runs near the disk's own speed. That read asks
  // nothing: when it fails, the window is read again as forty 20-sector requests through ReadSectors, so the
  // bad-sector policy (and its question) applies per 20-sector request as if the large read had never been
  // tried.
  if (!disk) {
    std::memset(window, 0, kWindowBytes);
    return;
  }
  if (disk->ReadQuietly(first, kWindowSectors, window)) return;
  // A failed read may have left part of the window changed; unreadable sectors must read as zeros, never as
  // another window's bytes that would be found again at the wrong sectors.
  std::memset(window, 0, kWindowBytes);
  for (uint32_t i = 0; i < kWindowSectors; i += kRequestSectors)
    disk->Read(first + i, kRequestSectors, window + size_t{i} * kSectorBytes);
}

RawScanResult RunRawScan(const RawScanSettings& settings, RawScanObserver* observer, const std::atomic<bool>* stop) {
  RawScanResult result;
  if (settings.startSector > settings.endSector) {
    ShowError("Invalid Start Sector", kAppTitle);
    result.refused = true;
    return result;
  }
  auto window = std::make_unique<uint8_t[]>(kWindowBytes);
  DocumentTracker tracker;
  tracker.Reset();
  CarvedFileWriter writer(settings, observer, stop);
  std::vector<ClosedDocument> closed;
  uint64_t current = settings.startSector;
  const uint64_t end = settings.endSector;
  int highestShown = -1;
  while (current < end) {
    if (stop && stop->load()) {
      result.stopped = true;
      break;
    }
    if (observer) observer->OnStatusText(" Searching Sector :- " + std::to_string(current));
    const uint64_t windowStart = current;
    FillScanWindow(settings.reader, windowStart, window.get());
    current += kWindowSectors;

    closed.clear();
    tracker.ProcessWindow({window.get(), kWindowBytes}, windowStart, &closed);
    for (const ClosedDocument& doc : closed) {
      if (stop && stop->load()) break;
      ++result.documentsDelimited;
      writer.WriteCarvedFile(doc.start, doc.end, doc.type, result.documentsDelimited);
    }
    if (stop && stop->load()) {
      result.stopped = true;
      break;
    }

    // Sector numbers stay far below 2^57, so current × 100 fits in 64 bits.
    uint64_t p = current * 100 / end;
    if (p > 100) p = 100;
    if (static_cast<int>(p) > highestShown) {
      highestShown = static_cast<int>(p);
      if (observer) observer->OnProgress(highestShown);
    }
    if (p >= 100) break;
  }
  result.lastSectorRead = current;
  result.counts = writer.counts();
  FlushDestination(settings.destination);
  tracker.Reset();
  if (!result.stopped && observer) observer->OnScanEnded();
  return result;
}

std::optional<uint64_t> StoredDiskSectors(size_t diskNumber) {
  auto text = RegistryStore().ReadValue(kSizeKey, DiskLabel(diskNumber));
  if (!text || text->empty()) return std::nullopt;
  uint64_t bytes = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), bytes);
  if (ec != std::errc() || ptr != text->data() + text->size()) return std::nullopt;
  return bytes / kSectorBytes;
}

}  // namespace sm::raw
