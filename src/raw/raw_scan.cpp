// raw_scan.cpp --- the scanning loop, the window fill and WriteCarvedFile's bookkeeping.
#include "raw/raw_scan.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "disk/disk_store.h"
#include "disk/sector_reader.h"
#include "platform/folders.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "raw/scan_stream.h"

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

std::optional<CarvedFile> CarvedFileWriter::WriteCarvedFile(ByteSource& source, const ClosedDocument& document,
                                                            uint64_t sequence) {
  const size_t index = static_cast<size_t>(document.kind.type);
  if (index >= kRawFileTypeCount || !settings_.selected[index]) return std::nullopt;
  const std::string path = JoinPath(settings_.destination, CarvedFileName(document.kind, sequence));
  CarvedFile file = WriteDocumentBytes(source, document.start, document.length, document.truncated, path, stop_);
  file.kind = document.kind;
  if (file.outcome == CarveOutcome::Failed) {
    failed_.push_back(file.path + ": " + file.error);
    if (observer_) observer_->OnFileFailed(file);
    return file;
  }
  if (file.outcome == CarveOutcome::Partial) {
    partial_.push_back(file.path);
    if (observer_) observer_->OnFileWritten(file);
    return file;
  }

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
    observer_->OnTotalsRow(totalsRow_[index], TotalLine(document.kind.type, counts_[index]));
    observer_->OnFileWritten(file);
  }
  return file;
}

void ReadScanSectors(SectorReader* disk, uint64_t first, uint32_t count, uint8_t* buffer) {
  if (!disk) {
    std::memset(buffer, 0, size_t{count} * kSectorBytes);
    return;
  }
  // The run is read with one large request so that a scan runs near the disk's own speed. That read asks
  // nothing: when it fails, the run is read again in 20-sector requests through the reader, so the bad-sector
  // policy (and its question) applies per 20-sector request as if the large read had never been tried. The
  // reader gives up only the sectors it cannot read, as zeros: never other bytes that would be found again at
  // the wrong sectors.
  if (disk->ReadQuietly(first, count, buffer)) return;
  for (uint32_t i = 0; i < count; i += kRequestSectors)
    disk->Read(first + i, std::min(kRequestSectors, count - i), buffer + size_t{i} * kSectorBytes);
}

void FillScanWindow(SectorReader* disk, uint64_t first, uint8_t* window) {
  ReadScanSectors(disk, first, kWindowSectors, window);
}

RawScanResult RunRawScan(const RawScanSettings& settings, RawScanObserver* observer, const std::atomic<bool>* stop) {
  RawScanResult result;
  if (settings.startSector > settings.endSector) {
    result.refused = true;  // whoever started the scan says so ("Invalid Start Sector")
    return result;
  }
  std::vector<uint8_t> window(kWindowBytes);
  // Documents are measured inside the range; past the disk's end there is nothing to measure them by.
  const uint64_t end = settings.endSector;
  const uint64_t diskSectors = settings.reader ? settings.reader->SectorCount().value_or(end) : end;
  const uint64_t measurable = std::min(end, diskSectors);
  // The stretch ahead is read in large chunks, each byte once, with the kernel told that the reads go in order.
  std::optional<ScanStream> stream;
  if (settings.reader && measurable > settings.startSector)
    stream.emplace(*settings.reader, settings.startSector, measurable, kScanChunkSectors, kScanChunks);
  // A stopped scan reads nothing more: it would only ask about bad sectors again for documents it will not write.
  ScanByteSource source(
      stream ? &*stream : nullptr,
      [disk = settings.reader, stop](uint64_t first, uint32_t count, uint8_t* buffer) {
        ReadScanSectors(stop && stop->load() ? nullptr : disk, first, count, buffer);
      },
      measurable * kSectorBytes);
  DocumentTracker tracker;
  tracker.Reset();
  CarvedFileWriter writer(settings, observer, stop);
  std::vector<ClosedDocument> closed;
  auto writeClosed = [&] {
    for (const ClosedDocument& doc : closed) {
      if (stop && stop->load()) break;
      ++result.documentsDelimited;
      writer.WriteCarvedFile(source, doc, result.documentsDelimited);
    }
    closed.clear();
  };
  uint64_t current = settings.startSector;
  int highestShown = -1;
  while (current < end) {
    if (stop && stop->load()) {
      result.stopped = true;
      break;
    }
    if (observer) observer->OnStatusText(" Searching Sector :- " + std::to_string(current));
    const uint64_t windowStart = current;
    source.Advance(windowStart);
    // The window is searched where the stream holds it, in two parts when it lies in two chunks (the tracker
    // delimits the same documents either way); one the stream cannot serve (a chunk that failed, the end of the
    // disk) is read as it always was.
    std::span<const uint8_t> first, second;
    if (stream) {
      first = stream->BytesAt(windowStart * kSectorBytes, kWindowBytes);
      if (!first.empty() && first.size() < kWindowBytes)
        second = stream->BytesAt(windowStart * kSectorBytes + first.size(), kWindowBytes - first.size());
    }
    current += kWindowSectors;

    if (!first.empty() && first.size() + second.size() == kWindowBytes) {
      tracker.ProcessWindow(first, windowStart, source, &closed);
      if (!second.empty()) tracker.ProcessWindow(second, windowStart + first.size() / kSectorBytes, source, &closed);
    } else {
      FillScanWindow(settings.reader, windowStart, window.data());
      tracker.ProcessWindow({window.data(), kWindowBytes}, windowStart, source, &closed);
    }
    writeClosed();
    if (stop && stop->load()) {
      result.stopped = true;
      break;
    }
    // The next window begins after the last document written: its inside holds nothing to look for.
    current = std::max(current, tracker.nextSector());

    // Sector numbers stay far below 2^57, so current × 100 fits in 64 bits.
    uint64_t p = std::min<uint64_t>(current, end) * 100 / end;
    if (static_cast<int>(p) > highestShown) {
      highestShown = static_cast<int>(p);
      if (observer) observer->OnProgress(highestShown);
    }
    if (p >= 100) break;
  }
  if (!result.stopped) {
    tracker.Finish(source, &closed);
    writeClosed();
  }
  result.lastSectorRead = current;
  result.counts = writer.counts();
  result.partialFiles = writer.partialFiles();
  result.failedFiles = writer.failedFiles();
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
