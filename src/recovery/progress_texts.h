// progress_texts.h --- the texts of the Saving dialog's fields.
#pragma once

#include <cstdint>
#include <string>

#include "recovery/copy_out_job.h"

namespace sm::recovery {

// "n / m"
std::string CountPairText(uint64_t done, uint64_t total);
// "N% Completed"
std::string PercentText(uint64_t percent);
// "N MB" of whole megabytes (bytes / 1048576).
std::string MegabytesText(uint64_t megabytes);
// A size as people read it: "512 bytes", "4.0 KB", "12.5 MB", "3.25 GB" (units of 1024).
std::string SizeText(uint64_t bytes);
// "M Min S Sec": 125 seconds read "2 Min 5 Sec".
std::string MinutesSecondsText(int64_t seconds);

// The progress fields after a piece of the current file was written: `written` of `size` bytes of the file, the
// job's totals, and the seconds since the copying began. A bytesTotal of 0 is made 1 first, as the display has
// always done, so the division is defined.
SavingProgressFields ComputeSavingProgress(CopyOutJob& job, uint64_t written, uint64_t size, int64_t now);

}  // namespace sm::recovery
