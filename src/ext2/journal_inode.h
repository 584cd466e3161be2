// journal_inode.h --- decoding an inode copy found in the journal and judging whether it shows a live file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ext2/inode_flags.h"

namespace sm::ext2 {

inline constexpr uint32_t kInodeRecordMinSize = 128;
inline constexpr uint32_t kInodeFlagIndex = 0x1000;      // hashed (htree) directory
inline constexpr uint32_t kInodeFlagHugeFile = 0x40000;  // i_blocks counts file-system blocks

// The inode fields undelete needs (offsets within the inode record, little-endian).
struct JournalInodeFields {
  /*0x00*/ uint16_t mode = 0;
  /*0x04*/ uint32_t sizeLow = 0;
  /*0x08*/ uint32_t atime = 0;
  /*0x0C*/ uint32_t ctime = 0;
  /*0x10*/ uint32_t mtime = 0;
  /*0x14*/ uint32_t dtime = 0;  // also the next orphan's number while a deletion is in progress
  /*0x1A*/ uint16_t linksCount = 0;
  /*0x1C*/ uint32_t blocksLow = 0;  // 512-byte units unless kInodeFlagHugeFile
  /*0x20*/ uint32_t flags = 0;
  /*0x28*/ std::array<uint32_t, 15> block{};  // block map (12 direct, 3 indirect) or extent root
  /*0x64*/ uint32_t generation = 0;
  /*0x68*/ uint32_t fileAclLow = 0;
  /*0x6C*/ uint32_t sizeHigh = 0;    // regular files
  /*0x74*/ uint16_t blocksHigh = 0;  // osd2.l_i_blocks_high
};

// Decodes the first 128 bytes of `record`, which must hold at least kInodeRecordMinSize bytes.
JournalInodeFields DecodeJournalInode(std::span<const uint8_t> record);

// The file size: i_size, with i_size_high above it for regular files.
uint64_t JournalInodeSize(const JournalInodeFields& inode);

// What the checks need to know of the volume.
struct InodeCheckRules {
  uint32_t blockSize = 1024;
  uint64_t blocksCount = 0;     // blocks in the volume: every pointer must lie below
  uint32_t firstDataBlock = 0;  // pointers must not lie below (1 on 1 KiB-block volumes)
};

// Why an inode copy does or does not show a live file whose data can be found, tested in this order.
enum class InodeLiveness {
  Live,
  Unused,           // mode 0
  Unlinked,         // links 0: deleted, or on the orphan list
  Deleted,          // a deletion time
  UnsupportedType,  // not a regular file, folder or symbolic link
  EmptyMap,         // size > 0 but no block pointer (or extent) that could hold it
  PointerOutside,   // a block pointer outside the volume
  BadExtentRoot,    // extent header in the inode malformed or extents out of order
  BlockCountOff,    // i_blocks zero or larger than the size and map allow
  FolderSizeOff,    // a folder whose size is not a whole number of blocks
};

std::string_view InodeLivenessText(InodeLiveness liveness);

// Judges one decoded inode copy.
InodeLiveness CheckLiveInode(const JournalInodeFields& inode, const InodeCheckRules& rules);

}  // namespace sm::ext2
