// inode.h --- locating an inode on the disk and decoding the fields the engine uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ext2/ext2_volume.h"
#include "ext2/inode_flags.h"

namespace sm::ext2 {

inline constexpr uint32_t kRootInode = 2;
inline constexpr uint32_t kDirectBlocks = 12;
inline constexpr uint32_t kInodeTypeMask = 0xF000;
inline constexpr uint32_t kInodeTypeFolder = 0x4000;
inline constexpr uint32_t kInodeTypeRegular = 0x8000;
inline constexpr uint32_t kInodeTypeSymlink = 0xA000;

// The inode fields the engine uses (offsets within the inode record).
struct InodeFields {
  /*  0*/ uint16_t mode = 0;
  /*  4*/ uint32_t sizeLow = 0;
  /* 16*/ uint32_t mtime = 0;
  /* 20*/ uint32_t dtime = 0;
  /* 32*/ uint32_t flags = 0;
  /* 40*/ std::array<uint32_t, 15> block{};      // 12 direct, then single-, double- and triple-indirect
  /* 40*/ std::array<uint8_t, 60> blockBytes{};  // the same 60 bytes, for an extent tree's root
  /*108*/ uint32_t sizeHigh = 0;                 // regular files of revision-1 volumes only
};

// Decodes the first 128 bytes of an inode record.
InodeFields DecodeInode(std::span<const uint8_t, kMinInodeSize> record);

// The byte size of an inode: i_size, with i_size_high above it for regular files of a volume of revision 1 or
// later (`revLevel` from its superblock), and for folders too when `largeFolders` (ext4's large_dir, where the
// field is no longer the directory ACL).
uint64_t InodeByteSize(const InodeFields& inode, uint32_t revLevel, bool largeFolders = false);
// The same with the volume's revision and features.
uint64_t InodeByteSize(const InodeFields& inode, const OpenVolume& volume);

// The directory-entry type an inode's mode stands for (1 file, 2 folder, ... 7 symbolic link; 0 unknown), for
// volumes without the filetype feature.
uint8_t EntryTypeFromMode(uint16_t mode);

// Where inode N lies: the absolute sector that holds its first 128 bytes and their offset in that sector.
struct InodeLocation {
  uint64_t sector = 0;
  uint32_t offsetInSector = 0;
};

// Pure arithmetic: nullopt for inode 0 and for inodes beyond the last group.
std::optional<InodeLocation> LocateInode(const Ext2Volume& layout, uint32_t inodeSize,
                                         const InodeTableList& inodeTables, uint32_t inodeNumber);

// Reads inode N; nullopt when it lies beyond the last group (nothing is read then).
std::optional<InodeFields> ReadInode(const OpenVolume& volume, uint32_t inodeNumber);

// Reads the whole record of inode N (the volume's inode size) into `record`; false when it lies beyond the last
// group or the size is not a whole number of records per sector or sectors per record.
bool ReadInodeRecord(const OpenVolume& volume, uint32_t inodeNumber, std::vector<uint8_t>& record);

// The modification time and size of inode N; both stay at the caller's preset when it lies beyond the last group.
void ReadInodeSummary(const OpenVolume& volume, uint32_t inodeNumber, uint32_t& mtime, uint64_t& size);

// Reads inodes through a small cache of inode-table pieces: the folders of a walk name inodes that mostly lie
// close together, so one read of a piece serves many entries. Never reads outside the group's inode table.
class InodeReader {
 public:
  explicit InodeReader(const OpenVolume& volume) : volume_(volume) {}
  std::optional<InodeFields> Read(uint32_t inodeNumber);
  // ReadInodeSummary through the cache.
  void ReadSummary(uint32_t inodeNumber, uint32_t& mtime, uint64_t& size);

 private:
  static constexpr uint32_t kPieceSectors = 32;
  static constexpr size_t kSlots = 16;
  struct Slot {
    uint64_t firstSector = UINT64_MAX;
    std::vector<uint8_t> data;
  };
  const OpenVolume& volume_;
  std::array<Slot, kSlots> slots_;
};

}  // namespace sm::ext2
