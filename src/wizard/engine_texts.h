// engine_texts.h --- what the user reads about the engine's outcomes, shared by the wizard and the command line.
#pragma once

#include <cstdint>
#include <string>

#include "disk/disk_enumeration.h"
#include "ext2/analysis_observer.h"
#include "ext2/journal_undelete.h"
#include "ext2/open_outcome.h"
#include "platform/message_box.h"

namespace sm::wizard {

inline constexpr const char* kNoPartitionInTables =
    "No linux partition found, use search more partitions or use advance mode";
inline constexpr const char* kNoPartitionBySearchMore = "No linux partition found, use advance mode";
inline constexpr const char* kNoPartitionOnDisk = "No linux partition found, use raw recovery";
inline constexpr const char* kAnalysisClosingMessage =
    "If you don't find all the folder(s) here, you can use \"Search Lost Folder(s)\" from options menu.";
inline constexpr const char* kDisk32Missing = "disk32.dll not found";
inline constexpr const char* kDisk32ExportMissing = "Readdisk32 function not found";

// "Partitions Found : n".
std::string PartitionsFoundText(uint32_t count);
// Said when a search meets one partition more than the list can hold; the search ends there.
std::string PartitionListFullText();
// "Searching Partitions r / T".
std::string SearchPositionText(uint64_t sector, uint64_t total);
// "No valid superblock found" or "No valid gdb found".
const char* OpenFailureText(ext2::OpenResult result);
// The same, with the features that refused the volume ("unsupported file-system features: encrypt, dirdata") or
// the reason the primary superblock was refused when no backup could stand in for it.
std::string OpenFailureText(const ext2::OpenOutcome& outcome);

// What the lost-data search says of the journal: how many deleted files it brought back, whole or partial, or
// why it was not read.
std::string JournalFilesText(const ext2::JournalFiles& files);
// The status while the lost-data search is at one of its named steps ("Reading the Journal ....").
const char* LostSearchStepText(ext2::LostSearchStep step);

// The message box of a problem of the disk enumeration, with its caption.
MessageRequest EnumerationProblemMessage(EnumerationProblem problem);

}  // namespace sm::wizard
