// metadata_checksum.h --- the CRC32C of metadata_csum volumes, and the superblock's own checksum.
#pragma once

#include <cstdint>
#include <span>

namespace sm::ext2 {

// CRC32C (Castagnoli, reflected) of `bytes` continued from `crc`, without the final inversion: the form the
// kernel stores (it starts from ~0).
uint32_t Crc32c(uint32_t crc, std::span<const uint8_t> bytes);
// The kernel's crc16 (polynomial 0x8005, reflected), of the group descriptors of uninit_bg volumes.
uint16_t Crc16(uint16_t crc, std::span<const uint8_t> bytes);

// Whether a 1024-byte superblock's s_checksum (offset 0x3FC) matches the CRC32C of the bytes before it.
bool SuperblockChecksumMatches(std::span<const uint8_t, 1024> superblock);

}  // namespace sm::ext2
