// partition_table_walk.h --- listing the Linux partitions that the PC partition tables describe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ext_superblock.h"
#include "partition/disk_context.h"
#include "partition/gpt_reader.h"
#include "partition/partition_list.h"

namespace sm {

inline constexpr uint8_t kLinuxPartitionType = 0x83;

// One 16-byte entry of a partition table sector: the fields the walk uses.
struct PartitionTableEntry {
  /* 4*/ uint8_t type = 0;
  /* 8*/ uint32_t startSector = 0;  // relative to the table's own base
  /*12*/ uint32_t sectorCount = 0;
};

// Entry `index` (0 to 3) of a 512-byte table sector; entries sit at byte offsets 446, 462, 478 and 494.
PartitionTableEntry DecodePartitionTableEntry(const uint8_t* sector, int index);

bool IsExtendedPartitionType(uint8_t type);

// An extended-partition chain longer than this is taken as damaged and ends, even without a repeated record.
inline constexpr uint32_t kMaxExtendedRecords = 4096;

inline constexpr uint8_t kProtectiveMbrType = 0xEE;

// What the reading of the tables found, for the log and the command line to say.
struct TableReadOutcome {
  uint32_t found = 0;             // partitions in the list
  bool protectiveMbr = false;     // sector 0 holds a record of type 0xEE
  bool hybridMbr = false;         // ... and other records beside it
  GptReport gpt;                  // the GPT reading (nothing read unless gpt.read())
  bool searchedAfterGpt = false;  // the GPT was there but damaged: the aligned superblock search was run
  uint32_t foundBySearch = 0;     // partitions that search added
  uint32_t clipped = 0;           // partitions cut at the disk's end
};

// Fills the context's partition list from the disk's tables. A disk with a sound GPT (primary, else backup header;
// with or without a protective MBR, hybrid MBRs included) lists its GPT partitions. Otherwise the Linux primaries
// of the MBR in table order, then the Linux logicals in chain order; when the MBR is protective or a GPT signature
// was seen but no header is sound, the primary superblocks on 1 MiB boundaries are searched for as well.
// Partitions running past the disk's end are clipped, and each one's file system is read from its superblock.
TableReadOutcome ReadPartitionTables(DiskContext& disk, PartitionTreeSink* tree);

// ReadPartitionTables, returning how many were found; finding none is for the caller to say.
uint32_t WalkPartitionTables(DiskContext& disk, PartitionTreeSink* tree);

// ext4 when the superblock has extents, 64bit or flex_bg; ext3 when it has a journal; ext2 otherwise.
FileSystemKind FileSystemOf(const ExtSuperblock& sb);

// Reads the primary superblock of every listed partition and sets its file system (ext2, ext3, ext4).
void IdentifyFileSystems(DiskContext& disk);

}  // namespace sm
