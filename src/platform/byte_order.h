// byte_order.h --- explicit little-endian loads and stores for on-disk structures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sm {

// Callers check the offset against the buffer first; these never read outside [off, off + width).
inline uint8_t loadU8(std::span<const uint8_t> buf, size_t off) { return buf[off]; }

inline uint16_t loadLe16(std::span<const uint8_t> buf, size_t off) {
  return static_cast<uint16_t>(buf[off] | (buf[off + 1] << 8));
}

inline uint32_t loadLe32(std::span<const uint8_t> buf, size_t off) {
  return static_cast<uint32_t>(buf[off]) | (static_cast<uint32_t>(buf[off + 1]) << 8) |
         (static_cast<uint32_t>(buf[off + 2]) << 16) | (static_cast<uint32_t>(buf[off + 3]) << 24);
}

inline uint64_t loadLe64(std::span<const uint8_t> buf, size_t off) {
  return static_cast<uint64_t>(loadLe32(buf, off)) | (static_cast<uint64_t>(loadLe32(buf, off + 4)) << 32);
}

inline void storeLe16(std::span<uint8_t> buf, size_t off, uint16_t v) {
  buf[off] = static_cast<uint8_t>(v);
  buf[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void storeLe32(std::span<uint8_t> buf, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void storeLe64(std::span<uint8_t> buf, size_t off, uint64_t v) {
  storeLe32(buf, off, static_cast<uint32_t>(v));
  storeLe32(buf, off + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace sm
