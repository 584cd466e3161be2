// ole2_builder.h --- small but well-formed OLE2 compound files (version 3, 512-byte sectors) for the fixtures.
//
// Every stream is given at least 4,096 bytes so it lives in ordinary sectors (no mini stream is needed). The
// layout is: header, FAT sectors, then either the directory followed by the streams or the streams followed by
// the directory, so a test can place the directory's stream names near the start or at the end of the file.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace sm::raw::testing {

struct Ole2Stream {
  std::string name;
  std::vector<uint8_t> data;  // at least 4,096 bytes
};

inline void PutLe(std::vector<uint8_t>& b, size_t off, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[off + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> BuildCompoundFile(const std::vector<Ole2Stream>& streams, bool directoryAtEnd) {
  constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
  const size_t entries = streams.size() + 1;
  const uint32_t dirSectors = static_cast<uint32_t>((entries + 3) / 4);
  uint32_t dataSectors = 0;
  for (const auto& s : streams) dataSectors += static_cast<uint32_t>((s.data.size() + 511) / 512);
  uint32_t fatSectors = 1;
  while (fatSectors * 128 < fatSectors + dirSectors + dataSectors) ++fatSectors;
  const uint32_t total = fatSectors + dirSectors + dataSectors;

  std::vector<uint32_t> fat(size_t{fatSectors} * 128, kFree);
  for (uint32_t i = 0; i < fatSectors; ++i) fat[i] = kFatSect;
  uint32_t next = fatSectors;
  auto chain = [&](uint32_t count) {
    const uint32_t first = next;
    for (uint32_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : kEnd;
    next += count;
    return first;
  };
  uint32_t dirStart = directoryAtEnd ? 0 : chain(dirSectors);
  std::vector<uint32_t> streamStart;
  for (const auto& s : streams) streamStart.push_back(chain(static_cast<uint32_t>((s.data.size() + 511) / 512)));
  if (directoryAtEnd) dirStart = chain(dirSectors);

  std::vector<uint8_t> file(512 + size_t{total} * 512, 0);
  const uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(sig), std::end(sig), file.begin());
  PutLe(file, 0x18, 0x3E, 2);
  PutLe(file, 0x1A, 3, 2);
  PutLe(file, 0x1C, 0xFFFE, 2);
  PutLe(file, 0x1E, 9, 2);
  PutLe(file, 0x20, 6, 2);
  PutLe(file, 0x2C, fatSectors, 4);
  PutLe(file, 0x30, dirStart, 4);
  PutLe(file, 0x38, 4096, 4);
  PutLe(file, 0x3C, kEnd, 4);
  PutLe(file, 0x44, kEnd, 4);
  for (uint32_t i = 0; i < 109; ++i) PutLe(file, 0x4C + i * 4, i < fatSectors ? i : kFree, 4);
  auto sectorOffset = [](uint32_t s) { return 512 + size_t{s} * 512; };
  for (size_t i = 0; i < fat.size(); ++i) PutLe(file, sectorOffset(0) + i * 4, fat[i], 4);

  // Directory: the root, then the streams; the root's tree is a chain of right siblings in name order.
  std::vector<size_t> order(streams.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (streams[a].name.size() != streams[b].name.size()) return streams[a].name.size() < streams[b].name.size();
    return upper(streams[a].name) < upper(streams[b].name);
  });
  auto entry = [&](size_t index, const std::string& name, uint8_t type, uint32_t child, uint32_t right, uint32_t start,
                   uint64_t size) {
    const size_t off = sectorOffset(dirStart) + index * 128;
    for (size_t i = 0; i < name.size(); ++i) file[off + i * 2] = static_cast<uint8_t>(name[i]);
    PutLe(file, off + 0x40, (name.size() + 1) * 2, 2);
    file[off + 0x42] = type;
    file[off + 0x43] = 1;  // black
    PutLe(file, off + 0x44, kNone, 4);
    PutLe(file, off + 0x48, right, 4);
    PutLe(file, off + 0x4C, child, 4);
    PutLe(file, off + 0x74, start, 4);
    PutLe(file, off + 0x78, size, 8);
  };
  entry(0, "Root Entry", 5, order.empty() ? kNone : uint32_t(order[0] + 1), kNone, kEnd, 0);
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    const uint32_t right = k + 1 < order.size() ? uint32_t(order[k + 1] + 1) : kNone;
    entry(i + 1, streams[i].name, 2, kNone, right, streamStart[i], streams[i].data.size());
    std::copy(streams[i].data.begin(), streams[i].data.end(), file.begin() + long(sectorOffset(streamStart[i])));
  }
  for (size_t i = entries; i < size_t{dirSectors} * 4; ++i) {  // unused entries
    const size_t off = sectorOffset(dirStart) + i * 128;
    PutLe(file, off + 0x44, kNone, 4);
    PutLe(file, off + 0x48, kNone, 4);
    PutLe(file, off + 0x4C, kNone, 4);
  }
  return file;
}

}  // namespace sm::raw::testing
