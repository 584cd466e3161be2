// partition_texts.cpp --- the sentences about partition tables.
#include "wizard/partition_texts.h"

namespace sm::wizard {
namespace {

std::string HeaderFaults(const GptReport& gpt) {
  return std::string("primary: ") + GptFaultName(gpt.primaryFault) + "; backup: " + GptFaultName(gpt.backupFault);
}

}  // namespace

std::vector<std::string> TableReadingTexts(const TableReadOutcome& outcome) {
  std::vector<std::string> lines;
  const GptReport& gpt = outcome.gpt;
  // A 512-byte sector size adds nothing; any other size, for example 4096, appends ", 4096-byte
  // sectors" to the header line.
  const std::string sectorSize = gpt.lbaBytes == 512 ? "" : ", " + std::to_string(gpt.lbaBytes) + "-byte sectors";
  // When neither header was used, no header line is written here; the search branch below gives
  // the reason instead.
  if (gpt.used == GptHeaderUsed::Primary) {
    lines.push_back("Partition table: GPT, primary header at LBA 1" + sectorSize);
  } else if (gpt.used == GptHeaderUsed::Backup) {
    lines.push_back("Partition table: GPT, backup header at LBA " + std::to_string(gpt.headerLba) + sectorSize +
                    " (the primary header is damaged: " + GptFaultName(gpt.primaryFault) + ")");
  }
  // The protective-MBR, hybrid and damaged-entry remarks apply only to a GPT that was read;
  // otherwise only a disk given up for the superblock search is explained.
  if (gpt.read()) {
    if (!outcome.protectiveMbr) lines.push_back("No protective MBR in sector 0; the GPT was read all the same");
    if (outcome.hybridMbr) lines.push_back("Hybrid MBR: its other records are ignored, the GPT is used");
    if (gpt.entriesDamaged != 0)
      lines.push_back(std::to_string(gpt.entriesDamaged) + " GPT entries end before they start and were skipped");
  } else if (outcome.searchedAfterGpt) {
    // signatureSeen tells a GPT damaged in both copies apart from one whose header was never
    // found; both name the primary and backup faults.
    lines.push_back(outcome.gpt.signatureSeen
                        ? "The GPT is damaged in both copies (" + HeaderFaults(gpt) + ")"
                        : "Protective MBR in sector 0 but no GPT header was found (" + HeaderFaults(gpt) + ")");
    lines.push_back("Partitions found by their superblocks on 1 MiB boundaries: " +
                    std::to_string(outcome.foundBySearch));
  }
  // Clipping is reported whatever the table type, so even a plain MBR disk gets this line.
  if (outcome.clipped != 0)
    lines.push_back(std::to_string(outcome.clipped) +
                    " partition(s) run past the end of the disk and were clipped to it");
  return lines;
}

std::string ClippedText(const PartitionInfo& partition) {
  // Empty when not clipped, so callers can append it without checking.
  if (!partition.clipped) return "";
  // The sector count comes from the superblock for partitions found by search and from the table
  // otherwise.
  return "clipped at the end of the disk (" +
         std::string(partition.source == PartitionSource::Search ? "the superblock gives " : "the table gives ") +
         std::to_string(partition.claimedSectors) + " sectors)";
}

std::string PartitionSummaryText(const PartitionInfo& partition) {
  std::string text = std::string(FileSystemName(partition.fileSystem)) + ", " + PartitionSourceName(partition.source);
  if (partition.clipped) text += ", " + ClippedText(partition);
  return text;
}

}  // namespace sm::wizard
