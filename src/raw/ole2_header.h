// ole2_header.h --- the compound-file header of an OLE2 document (Word, Excel, PowerPoint) and its checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sm::raw {

inline constexpr uint32_t kOle2HeaderBytes = 512;
inline constexpr uint32_t kOle2FreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kOle2EndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kOle2MaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kOle2DifatInHeader = 109;

struct Ole2Header {
  /*1A*/ uint16_t majorVersion = 0;
  /*1C*/ uint16_t byteOrder = 0;
  /*1E*/ uint16_t sectorShift = 0;
  /*20*/ uint16_t miniSectorShift = 0;
  /*28*/ uint32_t directorySectors = 0;
  /*2C*/ uint32_t fatSectors = 0;
  /*30*/ uint32_t firstDirectorySector = 0;
  /*44*/ uint32_t firstDifatSector = 0;
  /*48*/ uint32_t difatSectors = 0;
  /*4C*/ std::array<uint32_t, kOle2DifatInHeader> difat{};

  uint32_t sectorBytes() const { return uint32_t{1} << sectorShift; }
  // FAT sector numbers one DIFAT sector holds; its last four bytes name the next DIFAT sector.
  uint32_t difatEntriesPerSector() const { return sectorBytes() / 4 - 1; }
};

// The FAT of a compound file this program reads: a 512-byte-sector file stays under 2 GB (32,768 FAT sectors);
// 4096-byte-sector files are allowed as many FAT sectors as fit in 4 MiB of sector numbers.
inline constexpr uint32_t kOle2MaxFatSectors = 1u << 20;

// Decodes the first 512 bytes of a compound file. Returns an empty reason when every check passes: signature,
// zero header CLSID, major version 3 (512-byte sectors, no directory-sector count) or 4 (4096-byte sectors),
// byte order FFFE, mini sectors of 64 bytes, zero reserved bytes, at least one FAT sector and no more than the
// header and the DIFAT sectors can name.
std::string_view DecodeOle2Header(std::span<const uint8_t> bytes, Ole2Header* header);

}  // namespace sm::raw
