// ext_superblock.cpp --- decoding a superblock sector field by field.
#include "disk/ext_superblock.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace sm {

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
  sb.featureCompat = loadLe32(sector, 92);
  sb.featureIncompat = loadLe32(sector, 96);
  sb.featureRoCompat = loadLe32(sector, 100);
  sb.blocksCountHi = loadLe32(sector, 336);
  std::copy_n(sector.begin() + 104, sb.uuid.size(), sb.uuid.begin());
  return sb;
}

}  // namespace sm
