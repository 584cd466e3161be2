// recovery_state_format.h --- the bytes of a recovery-state file: encoding the live state, decoding a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ext2/entry_tree.h"
#include "ext2/ext2_volume.h"
#include "partition/partition_list.h"

namespace sm::reports {

// Written at the start of every file. Loading skips it without comparing, so files of other versions load.
inline constexpr std::string_view kStateHeader = "Korvane Salvagemeister Linux 2.08.04";

// A record holds its name and 17 bytes of fields; ext2 names are at most 255 bytes.
inline constexpr uint32_t kRecordFixedBytes = 17;
inline constexpr uint32_t kMaxNameBytes = 255;
inline constexpr uint32_t kMaxRecordLength = kRecordFixedBytes + kMaxNameBytes;

// The eleven layout numbers cannot hold what the engine keeps beside them, so the file ends with a trailer after
// the inode tables: this tag, a version, the inode size, the superblock revision, the number of entries and the
// high 32 bits of each entry's size (folders, then files, in record order). Older readers compute every field's
// position from the counts and never look past the inode tables, so the trailer costs them nothing. Later
// versions only append fields after these: version 2 appends the CRC-32 (zlib's) of every byte of the file between
// the header text (which loading skips, whatever it says) and the checksum, so that a flipped bit anywhere is
// found; files of version 1 have none and still load. Version 3 puts before the checksum what ext4 and large
// disks need: the high 32 bits of the chosen partition's start and length, of each saved partition's (a count,
// then the pairs), of the five sector and block numbers of the layout (partition length and start, block count,
// superblock and descriptor sectors) and of each inode-table block (a count, then the halves), and the
// superblock's feature words (compat, incompat, ro_compat, descriptor size, first meta group and the two
// sparse_super2 backup groups), so that a loaded analysis reads the volume as the saved one did.
inline constexpr std::string_view kTrailerTag = "SMTRAILR";
inline constexpr uint32_t kTrailerVersion = 3;

// The wizard's fields the file carries (the recovery context).
struct StateContext {
  std::string diskModel;
  uint16_t mode = 0;  // 1 Quick, 2 Advanced; the file holds its low byte
  uint16_t diskNumber = 0;
  uint64_t partitionSectors = 0;
  uint64_t partitionStart = 0;
};

struct SavedPartition {
  uint64_t sectorCount = 0;
  uint64_t startSector = 0;
  bool operator==(const SavedPartition&) const = default;
};

struct SavedEntry {
  std::string name;
  uint32_t parentInode = 0;
  uint32_t inode = 0;
  uint64_t size = 0;
  uint32_t mtime = 0;
  uint8_t fileType = 0;
};

// Everything a file holds, decoded and checked.
struct RecoveryStateData {
  StateContext context;  // diskModel as stored; mode and diskNumber are the stored bytes
  std::vector<SavedPartition> partitions;
  ext2::Ext2Volume layout;
  std::vector<SavedEntry> folders;
  std::vector<SavedEntry> files;
  ext2::InodeTableList inodeTables;
  bool hasTrailer = false;
  bool hasChecksum = false;                  // trailer version 2 and later
  uint32_t inodeSize = ext2::kMinInodeSize;  // without a trailer: 128-byte inodes
  uint32_t revLevel = 0;                     // without a trailer: sizes are the 32 bits the records hold
  bool hasFeatures = false;                  // trailer version 3 and later
  ext2::VolumeFeatures features;
};

// Why a file was refused. The first problem found is reported.
enum class StateDamage {
  None,
  Truncated,            // a field runs past the end of the file
  CountExceedsFile,     // a length or count that the rest of the file cannot hold
  BadRecordLength,      // a record length below 17 or above 272
  NulInName,            // a name with a NUL byte, which no ext2 directory can hold
  TooManyPartitions,    // more partitions than the list holds
  BadMode,              // a mode other than Quick or Advanced
  BadBlockSize,         // sectorsPerBlock other than 2, 4 or 8
  InodeTablesDisagree,  // inodeTableCount differs from groupCount
  BadTrailer,           // a trailer that is cut short, of version 0, with another entry count or inode size
  ChecksumMismatch,     // the file's bytes are not those that were written
};

std::string_view StateDamageText(StateDamage damage);

// The file's bytes for the current state: fields 1 to 16 of the layout, then the trailer.
std::vector<uint8_t> EncodeRecoveryState(const StateContext& context, const PartitionList& partitions,
                                         const ext2::OpenVolume& volume, const ext2::EntryTree& entries);

// Decodes and checks a whole file. On damage `out` is left in an unspecified state and must not be used.
StateDamage DecodeRecoveryState(std::span<const uint8_t> bytes, RecoveryStateData& out);

}  // namespace sm::reports
