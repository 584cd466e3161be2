// gpt_reader.h --- reading the GUID partition table of a disk: primary header, backup header, entries.
#pragma once

#include <cstdint>

#include "partition/disk_context.h"
#include "partition/gpt_header.h"
#include "partition/partition_list.h"

namespace sm {

enum class GptHeaderUsed { None, Primary, Backup };

// What the GPT reading found, for the log and the command line to say.
struct GptReport {
  bool signatureSeen = false;  // "EFI PART" in either header position
  GptHeaderUsed used = GptHeaderUsed::None;
  GptFault primaryFault = GptFault::NoSignature;
  GptFault backupFault = GptFault::NoSignature;
  uint64_t headerLba = 0;       // the header used, in logical sectors
  uint32_t lbaBytes = 512;      // the logical sector size the header was found with
  uint32_t entriesDamaged = 0;  // used entries whose last LBA lies before their first

  bool read() const { return used != GptHeaderUsed::None; }
};

// Reads the GPT and records, in entry order, the entries of the Linux file system type and every other used entry
// whose first sectors hold an ext2/3/4 superblock (such as the basic-data type older tools gave Linux partitions).
// `diskSectors` is the disk's size in 512-byte sectors, 0 when unknown (the backup cannot then be found). The
// logical sector size is taken as 512 bytes, or 4096 when only a header at byte 4096 is found.
GptReport ReadGpt(DiskContext& disk, uint64_t diskSectors, PartitionTreeSink* tree);

}  // namespace sm
