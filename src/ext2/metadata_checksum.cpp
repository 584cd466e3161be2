// metadata_checksum.cpp --- the CRC32C of metadata_csum volumes, and the superblock's own checksum.
#include "ext2/metadata_checksum.h"

#include <array>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// The byte table of a reflected CRC with the given (reflected) polynomial.
template <typename Word>
constexpr std::array<Word, 256> MakeReflectedTable(uint32_t polynomial) {
  std::array<Word, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
    table[n] = static_cast<Word>(c);
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeReflectedTable<uint32_t>(0x82F63B78);
// The kernel's crc16: polynomial 0x8005, reflected, no final inversion.
constexpr std::array<uint16_t, 256> kCrc16Table = MakeReflectedTable<uint16_t>(0xA001);
constexpr size_t kChecksumOffset = 0x3FC;

}  // namespace

uint16_t Crc16(uint16_t crc, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ b) & 0xFF]);
  return crc;
}

uint32_t Crc32c(uint32_t crc, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool SuperblockChecksumMatches(std::span<const uint8_t, 1024> superblock) {
  return Crc32c(0xFFFFFFFF, superblock.first(kChecksumOffset)) == loadLe32(superblock, kChecksumOffset);
}

}  // namespace sm::ext2
