// geometry_file.h --- "C:\drvn1" and "C:\DP", the two files exchanged with Geometry.exe.
//
// "C:\drvn1" holds one byte: the BIOS drive number (0x80 + N) whose geometry is wanted. "C:\DP" holds three
// records, heads, sectors per track and cylinders, one after the other from offset 0. A record is a length byte
// n, one byte nobody reads, n bytes of little-endian value and three bytes nobody reads, so the next record
// starts n + 5 bytes further on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sm {

inline constexpr const char* kDriveNumberFile = "C:\\drvn1";
inline constexpr const char* kGeometryFile = "C:\\DP";
inline constexpr uint8_t kFirstBiosDrive = 0x80;

struct GeometryRecords {
  uint16_t heads = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t cylinders = 0;
};

// Reads the three records. Only the low 16 bits of a value are kept (70000 cylinders read as 4464); bytes past
// the end of the file read as 0, so a short or truncated file never reads outside `file`.
GeometryRecords DecodeGeometryFile(std::span<const uint8_t> file);

// Writes the three records, each value in 4 bytes (8 when it needs more than 32 bits).
std::vector<uint8_t> EncodeGeometryFile(uint64_t heads, uint64_t sectorsPerTrack, uint64_t cylinders);

}  // namespace sm
