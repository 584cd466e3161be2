// group_usage.h --- which inodes of a block group were ever used, as its descriptor tells on volumes with
// uninit_bg (gdt_csum) or metadata_csum, so that scans of every inode can leave out tables never written.
//
// A descriptor is trusted only when its checksum matches and its counts agree with each other; otherwise the
// whole group is read, so damage can only cost time, never hide an inode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ext2/ext2_volume.h"

namespace sm::ext2 {

// ro_compat uninit_bg: descriptors carry flags, bg_itable_unused and a CRC16.
inline constexpr uint32_t kRoCompatGdtCsum = 0x10;
// bg_flags: the group's inode table and bitmap were never initialised.
inline constexpr uint16_t kGroupInodeUninit = 0x1;

// Whether the volume's descriptors say which inodes were used (uninit_bg or metadata_csum).
bool DescriptorsTellUsage(const VolumeFeatures& features);

// The seed the descriptor checksums start from, from the 1024-byte superblock: CRC16 of the UUID for uninit_bg,
// CRC32C of the UUID (or s_checksum_seed with csum_seed) for metadata_csum; 0 when neither applies.
uint32_t DescriptorChecksumSeed(std::span<const uint8_t, 1024> superblock, const VolumeFeatures& features);

// The 16-bit checksum group `group`'s descriptor should hold; `descriptor` is features.descriptorSize bytes.
uint16_t DescriptorChecksum(std::span<const uint8_t> descriptor, uint32_t group, const VolumeFeatures& features);

// How many leading inodes of group `group` to read, from its descriptor: all of the group's unless the features
// make the usage fields meaningful, the checksum matches and the counts are plausible (bg_itable_unused and the
// free count within the group, no more unused than free; INODE_UNINIT only with every inode free, never in
// group 0, which holds the reserved inodes).
uint32_t GroupInodesToRead(std::span<const uint8_t> descriptor, uint32_t group, const OpenVolume& volume);

// The same, from what the opening recorded in `volume.groupInodesToRead`: the whole group when nothing was.
uint32_t InodesToRead(const OpenVolume& volume, size_t group);

// How many leading inodes of group `group` a scan of every inode reads. e2fsck (and tune2fs) recount
// bg_itable_unused from the live inodes, so files deleted before such a run lie just past the count; the first
// kProbedInodes past it are read, and any of them ever written (not all zeros) makes the whole group read.
inline constexpr uint32_t kProbedInodes = 16;
uint32_t InodesToScan(const OpenVolume& volume, size_t group);

// Tells the disk that the used part of group `group`'s inode table will be read soon (a scan of every inode says
// so of the next group while it decodes this one).
void WillReadInodeTable(const OpenVolume& volume, size_t group);

}  // namespace sm::ext2
