// sector_reader.cpp --- reading runs under the bad-sector policy, losing only the sectors that cannot be read.
#include "disk/sector_reader.h"

#include <algorithm>
#include <cstring>

namespace sm {
namespace {

void Zero(uint8_t* buffer, uint64_t fromSector, uint64_t sectors) {
  std::memset(buffer + fromSector * kSectorSize, 0, sectors * kSectorSize);
}

}  // namespace

void SectorReader::ReadSplitting(uint64_t first, uint32_t count, uint8_t* buffer, std::vector<uint64_t>& bad) {
  // [first, first + count) has just failed as one request. Halves are read on their own; the part of a half from
  // its failure on is split again, so the number of requests stays within twice the run's length.
  if (count == 1) {
    bad.push_back(first);
    return;
  }
  const uint32_t half = count / 2;
  const struct {
    uint64_t first;
    uint32_t count;
  } parts[2] = {{first, half}, {first + half, count - half}};
  for (const auto& part : parts) {
    uint8_t* partBuffer = buffer + (part.first - first) * kSectorSize;
    const uint32_t got = std::min(source_.Read(part.first, part.count, partBuffer).value_or(0), part.count);
    if (got < part.count)
      ReadSplitting(part.first + got, part.count - got, partBuffer + size_t{got} * kSectorSize, bad);
  }
}

RunReport SectorReader::ReadRun(uint64_t first, uint32_t count, uint8_t* buffer) {
  RunReport report;
  if (!buffer || count == 0) return report;
  const uint64_t end = source_.SectorCount().value_or(UINT64_MAX);
  const uint32_t inside = first >= end ? 0 : static_cast<uint32_t>(std::min<uint64_t>(count, end - first));
  // The end of a disk is not a bad sector: what lies past it reads as zeros and nobody is asked.
  report.pastEnd = count - inside;
  Zero(buffer, inside, report.pastEnd);
  if (inside == 0) return report;

  const std::optional<uint32_t> got = source_.Read(first, inside, buffer);
  if (!got) {
    Zero(buffer, 0, count);
    report.cannotOpen = true;
    return report;
  }
  if (*got >= inside) return report;

  std::vector<uint64_t> bad;
  ReadSplitting(first + *got, inside - *got, buffer + size_t{*got} * kSectorSize, bad);
  if (bad.empty()) return report;  // the failure did not come back
  for (uint64_t sector : bad) Zero(buffer, sector - first, 1);
  const bool retry = policy_.DecideRetry();
  for (uint64_t sector : bad) {
    uint8_t* sectorBuffer = buffer + (sector - first) * kSectorSize;
    if (retry && source_.Read(sector, 1, sectorBuffer).value_or(0) == 1) continue;
    Zero(buffer, sector - first, 1);
    ++report.unreadable;
    NoteSkipped(sector);
  }
  return report;
}

bool SectorReader::ReadQuietly(uint64_t first, uint32_t count, uint8_t* buffer) {
  if (!buffer) return false;
  if (count == 0) return true;
  return source_.Read(first, count, buffer).value_or(0) == count;
}

std::optional<uint64_t> SectorReader::SectorCount() { return source_.SectorCount(); }

void SectorReader::NoteSkipped(uint64_t sector) {
  skipped_.fetch_add(1);
  std::lock_guard<std::mutex> lock(rangesMutex_);
  if (!ranges_.empty() && ranges_.back().last + 1 == sector) {
    ranges_.back().last = sector;
  } else if (ranges_.size() < kMaxRangesKept) {
    ranges_.push_back({sector, sector});
  }
}

std::vector<SectorRange> SectorReader::SkippedRanges() const {
  std::lock_guard<std::mutex> lock(rangesMutex_);
  return ranges_;
}

}  // namespace sm
