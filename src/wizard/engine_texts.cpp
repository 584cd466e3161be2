// engine_texts.cpp --- the texts of the engine's outcomes.
#include "wizard/engine_texts.h"

#include "disk/ext_superblock.h"
#include "partition/partition_list.h"
#include "platform/product.h"

namespace sm::wizard {

std::string PartitionsFoundText(uint32_t count) { return "Partitions Found : " + std::to_string(count); }

std::string PartitionListFullText() {
  return PartitionsFoundText(kMaxPartitions) + " (the list is full: the search ends here)";
}

std::string SearchPositionText(uint64_t sector, uint64_t total) {
  return "Searching Partitions " + std::to_string(sector) + " / " + std::to_string(total);
}

MessageRequest EnumerationProblemMessage(EnumerationProblem problem) {
  switch (problem) {
    case EnumerationProblem::NotInstalled:
      return {"SV Not Installed properly", kFixedTitle, MessageIcon::Error, MessageButtons::Ok, true};
    case EnumerationProblem::Disk32Missing:
      return {kDisk32Missing, "TEST", MessageIcon::Error, MessageButtons::Ok, true};
    case EnumerationProblem::Disk32ExportMissing:
      break;
  }
  return {kDisk32ExportMissing, "TEST", MessageIcon::Error, MessageButtons::Ok, true};
}

const char* OpenFailureText(ext2::OpenResult result) {
  switch (result) {
    case ext2::OpenResult::NoSuperblock:
      return "No valid superblock found";
    case ext2::OpenResult::NoDescriptors:
      return "No valid gdb found";
    case ext2::OpenResult::UnsupportedFeatures:
      return "unsupported file-system features";
    case ext2::OpenResult::OutOfMemory:
      return "can not allocate memory to read fat - 2";
    case ext2::OpenResult::Opened:
      break;
  }
  return "";
}

std::string OpenFailureText(const ext2::OpenOutcome& outcome) {
  std::string text = OpenFailureText(outcome.result);
  if (outcome.result == ext2::OpenResult::OutOfMemory && outcome.noTableHeld) {
    text = "can not allocate memory to read group Location";
  } else if (outcome.result == ext2::OpenResult::UnsupportedFeatures) {
    text += ": " + IncompatFeatureNames(outcome.unsupportedIncompat);
  } else if (outcome.result == ext2::OpenResult::NoSuperblock &&
             outcome.primaryCheck != ext2::SuperblockCheck::BadMagic &&
             outcome.primaryCheck != ext2::SuperblockCheck::Accepted) {
    // The primary superblock was there but implausible: say which field, so that the user knows why.
    text +=
        " (the primary superblock was refused: " + std::string(ext2::SuperblockCheckText(outcome.primaryCheck)) + ")";
  }
  return text;
}

}  // namespace sm::wizard

namespace sm::wizard {

const char* LostSearchStepText(ext2::LostSearchStep step) {
  switch (step) {
    case ext2::LostSearchStep::ReadingJournal:
      return "Reading the Journal ....";
    case ext2::LostSearchStep::JournalFiles:
      return "Recovering Deleted Files from the Journal ....";
  }
  return "";
}

std::string JournalFilesText(const ext2::JournalFiles& files) {
  switch (files.journalState) {
    case ext2::VolumeJournalState::None:
      return "";
    case ext2::VolumeJournalState::External:
      return "The journal is on another device and was not read";
    case ext2::VolumeJournalState::Unreadable:
      return "The journal could not be read";
    case ext2::VolumeJournalState::Stopped:
      return "The journal was not read to its end";
    case ext2::VolumeJournalState::Scanned:
      break;
  }
  std::string text = "Deleted files found through the journal : " + std::to_string(files.filesFound()) + " (" +
                     std::to_string(files.filesWhole) + " whole, " + std::to_string(files.filesPartial) + " partial";
  if (files.filesOverwritten > 0)
    text += ", " + std::to_string(files.filesOverwritten) + " overwritten and not recoverable";
  text += ")";
  // Blocks a newer deleted file held since are never read as an older one's, though the bitmap says free.
  if (files.filesCutByNewer > 0)
    text += "; " + std::to_string(files.filesCutByNewer) + " of them lost blocks to a newer deleted file";
  if (files.otherFilesCut > 0)
    text += "; " + std::to_string(files.otherFilesCut) + " other deleted file(s) lost blocks to a newer deleted file";
  // Listed is what the volume holds at home; the journal's unapplied transactions are newer than that.
  if (files.unappliedTransactions > 0)
    text += "; the volume was not cleanly unmounted: " + std::to_string(files.unappliedTransactions) +
            " committed transaction(s) of its journal are not applied to what is listed";
  return text;
}

}  // namespace sm::wizard
