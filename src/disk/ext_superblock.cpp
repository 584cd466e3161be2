// ext_superblock.cpp --- decoding a superblock sector field by field.
#include "disk/ext_superblock.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/byte_order.h"

namespace sm {

// Decodes unconditionally: a sector without the magic still yields a filled struct, so hasMagic is
// what tells whether the values mean anything. Fields are read little-endian at fixed byte
// offsets, independent of the order they are assigned in.
ExtSuperblock DecodeExtSuperblock(std::span<const uint8_t, kSectorSize> sector) {
  ExtSuperblock sb;
  sb.inodesCount = loadLe32(sector, 0);
  sb.blocksCount = loadLe32(sector, 4);
  sb.logBlockSize = loadLe32(sector, 24);
  sb.blocksPerGroup = loadLe32(sector, 32);
  sb.inodesPerGroup = loadLe32(sector, 40);
  sb.magic = loadLe16(sector, 56);
  sb.revLevel = loadLe32(sector, 76);
  sb.inodeSize = loadLe16(sector, 88);
  sb.blockGroupNumber = loadLe16(sector, 90);
  // The UUID is copied as 16 raw bytes, with no byte-order conversion.
  std::copy_n(sector.begin() + 104, sb.uuid.size(), sb.uuid.begin());
  sb.firstDataBlock = loadLe32(sector, 20);
  sb.featureCompat = loadLe32(sector, 92);
  sb.featureIncompat = loadLe32(sector, 96);
  sb.featureRoCompat = loadLe32(sector, 100);
  sb.descSize = loadLe16(sector, 254);
  sb.firstMetaBg = loadLe32(sector, 260);
  sb.blocksCountHigh = loadLe32(sector, 336);
  sb.journalInode = loadLe32(sector, 224);
  sb.journalDevice = loadLe32(sector, 228);
  sb.journalBackupType = loadU8(sector, 253);
  // The 17 words of s_jnl_blocks are consecutive, so word k sits at 268 + 4k: the last one, k =
  // 16, at 332.
  for (size_t k = 0; k < sb.journalBlocks.size(); ++k) sb.journalBlocks[k] = loadLe32(sector, 268 + 4 * k);
  return sb;
}

namespace {

// A bit without a name, such as 0x40000000 with prefix "incompat", becomes "incompat_0x40000000";
// the longest result, with "ro_compat" and eight hex digits, is 20 characters.
std::string HexName(const char* prefix, uint32_t bit) {
  char text[32];
  std::snprintf(text, sizeof text, "%s_0x%x", prefix, bit);
  return text;
}

// Walks bits from lowest to highest, so names come out in ascending bit order: incompat mask 0x42
// gives "filetype, extent". A zero mask gives an empty string.
template <typename NameOf>
std::string JoinNames(uint32_t mask, NameOf nameOf) {
  std::string names;
  for (uint32_t k = 0; k < 32; ++k) {
    const uint32_t bit = uint32_t{1} << k;
    if ((mask & bit) == 0) continue;
    if (!names.empty()) names += ", ";
    names += nameOf(bit);
  }
  return names;
}

}  // namespace

// Only single bits match a case; a value with several bits set, or zero, falls to the hex name,
// for example "incompat_0x0".
std::string IncompatFeatureName(uint32_t bit) {
  switch (bit) {
    case kIncompatCompression:
      return "compression";
    case kIncompatFiletype:
      return "filetype";
    case kIncompatRecover:
      return "needs_recovery";
    case kIncompatJournalDev:
      return "journal_dev";
    case kIncompatMetaBg:
      return "meta_bg";
    case kIncompatExtents:
      return "extent";
    case kIncompat64Bit:
      return "64bit";
    case kIncompatMmp:
      return "mmp";
    case kIncompatFlexBg:
      return "flex_bg";
    case kIncompatEaInode:
      return "ea_inode";
    case kIncompatDirData:
      return "dirdata";
    case kIncompatCsumSeed:
      return "metadata_csum_seed";
    case kIncompatLargeDir:
      return "large_dir";
    case kIncompatInlineData:
      return "inline_data";
    case kIncompatEncrypt:
      return "encrypt";
    case kIncompatCasefold:
      return "casefold";
    default:
      return HexName("incompat", bit);
  }
}

// kNames[k] names bit 1 << k, so the table's order is its meaning: 0x400 is index 10,
// "metadata_csum". The 17 entries cover bits 0 to 16, matching kRoCompatKnown; bits 17 and above
// get the hex name.
std::string RoCompatFeatureName(uint32_t bit) {
  static const char* const kNames[] = {"sparse_super",  "large_file",    "btree_dir", "huge_file", "uninit_bg",
                                       "dir_nlink",     "extra_isize",   "snapshot",  "quota",     "bigalloc",
                                       "metadata_csum", "replica",       "read-only", "project",   "shared_blocks",
                                       "verity",        "orphan_present"};
  for (uint32_t k = 0; k < std::size(kNames); ++k) {
    if (bit == uint32_t{1} << k) return kNames[k];
  }
  return HexName("ro_compat", bit);
}

// Both joiners differ only in the namer passed to JoinNames, so separators and ordering are the
// same for both masks.
std::string IncompatFeatureNames(uint32_t mask) { return JoinNames(mask, IncompatFeatureName); }
std::string RoCompatFeatureNames(uint32_t mask) { return JoinNames(mask, RoCompatFeatureName); }

}  // namespace sm
