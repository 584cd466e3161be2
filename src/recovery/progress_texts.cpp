// progress_texts.cpp --- counts, megabytes, percentages and times as the Saving dialog shows them.
#include "recovery/progress_texts.h"

#include <cstdio>
#include <iterator>

namespace sm::recovery {

std::string CountPairText(uint64_t done, uint64_t total) {
  return std::to_string(done) + " / " + std::to_string(total);
}

std::string PercentText(uint64_t percent) { return std::to_string(percent) + "% Completed"; }

std::string MegabytesText(uint64_t megabytes) {
  // Past a thousand megabytes the total reads better in gigabytes.
  if (megabytes < 1024) return std::to_string(megabytes) + " MB";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(megabytes) / 1024.0);
  return text;
}

std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit >= 2 ? "%.2f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string MinutesSecondsText(int64_t seconds) {
  return std::to_string(seconds / 60) + " Min " + std::to_string(seconds % 60) + " Sec";
}

SavingProgressFields ComputeSavingProgress(CopyOutJob& job, uint64_t written, uint64_t size, int64_t now) {
  SavingProgressFields fields;
  // The current file's progress in readable sizes rather than byte counts.
  fields.fileBytesText = SizeText(written) + " / " + SizeText(size);
  fields.fileBytesWritten = written;
  fields.fileBytes = size;
  if (job.bytesTotal == 0) job.bytesTotal = 1;
  fields.percent = job.bytesDone * 100 / job.bytesTotal;
  fields.percentText = PercentText(fields.percent);
  fields.megabytesDone = MegabytesText(job.bytesDone / 1048576);
  const uint64_t totalMegabytes = job.bytesTotal / 1048576;
  fields.megabytesTotal = MegabytesText(totalMegabytes == 0 ? 1 : totalMegabytes);
  const int64_t elapsed = now - job.startTime;
  if (elapsed > 0) {
    const uint64_t rate = job.bytesDone / static_cast<uint64_t>(elapsed);
    if (rate > 0) {
      // Totals from a stopped count can be passed; the time left is then 0, not a wrapped-around number.
      const uint64_t left = job.bytesTotal > job.bytesDone ? job.bytesTotal - job.bytesDone : 0;
      fields.timeRemaining = MinutesSecondsText(static_cast<int64_t>(left / rate));
      fields.timeElapsed = MinutesSecondsText(elapsed);
    }
  }
  return fields;
}

}  // namespace sm::recovery
