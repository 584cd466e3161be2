// ole2_builder.h --- small but well-formed OLE2 compound files for the fixtures: version 3 (512-byte sectors)
// or 4 (4096-byte sectors), a DIFAT chain when the FAT needs more than the header's 109 entries, and optionally
// a storage holding streams of an embedded object.
//
// Every stream lives in ordinary sectors (no mini stream is needed). The layout is: header, FAT sectors, DIFAT
// sectors, then either the directory followed by the streams or the streams followed by the directory, so a
// test can place the directory's stream names near the start or at the end of the file.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace sm::raw::testing {

struct Ole2Stream {
  std::string name;
  std::vector<uint8_t> data;
};

struct Ole2Layout {
  bool directoryAtEnd = false;
  uint16_t sectorShift = 9;           // 9: version 3; 12: version 4
  std::vector<Ole2Stream> embedded;   // streams of a storage "ObjectPool" below the root
  uint32_t extraFatSectors = 0;       // FAT sectors beyond what the file needs (all entries free)
  bool difatEndsWithFreeSect = true;  // how the last DIFAT sector names its successor
};

inline void PutLe(std::vector<uint8_t>& b, size_t off, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[off + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> BuildCompoundFile(const std::vector<Ole2Stream>& streams, const Ole2Layout& layout) {
  constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
  constexpr uint32_t kNone = 0xFFFFFFFF;
  const uint32_t ss = 1u << layout.sectorShift;
  const uint32_t perFat = ss / 4, perDifat = ss / 4 - 1, perDir = ss / 128;
  // Directory entries: root, the streams, then (with an embedded object) its storage and its streams.
  std::vector<const Ole2Stream*> all;
  for (const auto& s : streams) all.push_back(&s);
  for (const auto& s : layout.embedded) all.push_back(&s);
  const size_t entries = 1 + all.size() + (layout.embedded.empty() ? 0 : 1);
  const uint32_t dirSectors = static_cast<uint32_t>((entries + perDir - 1) / perDir);
  auto sectorsOf = [&](const Ole2Stream& s) {
    return static_cast<uint32_t>(std::max<size_t>(1, (s.data.size() + ss - 1) / ss));
  };
  uint32_t dataSectors = 0;
  for (const auto* s : all) dataSectors += sectorsOf(*s);
  uint32_t fatSectors = 1, difatSectors = 0;
  for (;;) {
    difatSectors = fatSectors <= 109 ? 0 : (fatSectors - 109 + perDifat - 1) / perDifat;
    if (uint64_t{fatSectors} * perFat >= fatSectors + difatSectors + dirSectors + dataSectors) break;
    ++fatSectors;
  }
  const uint32_t usedFat = fatSectors;
  fatSectors += layout.extraFatSectors;
  difatSectors = fatSectors <= 109 ? 0 : (fatSectors - 109 + perDifat - 1) / perDifat;
  const uint32_t total = usedFat + difatSectors + dirSectors + dataSectors;  // extra FAT sectors follow the data

  std::vector<uint32_t> fat(size_t{fatSectors} * perFat, kFree);
  std::vector<uint32_t> fatAt(fatSectors), difatAt(difatSectors);
  uint32_t next = 0;
  for (uint32_t i = 0; i < usedFat; ++i) fatAt[i] = next++;
  for (uint32_t i = 0; i < difatSectors; ++i) difatAt[i] = next++;
  auto chain = [&](uint32_t count) {
    const uint32_t first = next;
    for (uint32_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : kEnd;
    next += count;
    return first;
  };
  uint32_t dirStart = layout.directoryAtEnd ? 0 : chain(dirSectors);
  std::vector<uint32_t> streamStart;
  for (const auto* s : all) streamStart.push_back(chain(sectorsOf(*s)));
  if (layout.directoryAtEnd) dirStart = chain(dirSectors);
  for (uint32_t i = usedFat; i < fatSectors; ++i) fatAt[i] = next++;
  for (uint32_t i = 0; i < fatSectors; ++i) fat[fatAt[i]] = kFatSect;
  for (uint32_t i = 0; i < difatSectors; ++i) fat[difatAt[i]] = kDifSect;
  const uint32_t fileSectors = std::max(total, next);

  std::vector<uint8_t> file(size_t{ss} + size_t{fileSectors} * ss, 0);
  const uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(sig), std::end(sig), file.begin());
  PutLe(file, 0x18, 0x3E, 2);
  PutLe(file, 0x1A, layout.sectorShift == 12 ? 4 : 3, 2);
  PutLe(file, 0x1C, 0xFFFE, 2);
  PutLe(file, 0x1E, layout.sectorShift, 2);
  PutLe(file, 0x20, 6, 2);
  PutLe(file, 0x28, layout.sectorShift == 12 ? dirSectors : 0, 4);
  PutLe(file, 0x2C, fatSectors, 4);
  PutLe(file, 0x30, dirStart, 4);
  PutLe(file, 0x38, 4096, 4);
  PutLe(file, 0x3C, kEnd, 4);
  PutLe(file, 0x44, difatSectors ? difatAt[0] : kEnd, 4);
  PutLe(file, 0x48, difatSectors, 4);
  auto sectorOffset = [&](uint32_t s) { return size_t{ss} + size_t{s} * ss; };
  for (uint32_t i = 0; i < 109; ++i) PutLe(file, 0x4C + i * 4, i < fatSectors ? fatAt[i] : kFree, 4);
  for (uint32_t d = 0; d < difatSectors; ++d) {
    const size_t off = sectorOffset(difatAt[d]);
    for (uint32_t i = 0; i < perDifat; ++i) {
      const uint32_t k = 109 + d * perDifat + i;
      PutLe(file, off + size_t{i} * 4, k < fatSectors ? fatAt[k] : kFree, 4);
    }
    const uint32_t successor = d + 1 < difatSectors ? difatAt[d + 1] : (layout.difatEndsWithFreeSect ? kFree : kEnd);
    PutLe(file, off + ss - 4, successor, 4);
  }
  for (uint32_t k = 0; k < fatSectors; ++k)
    for (uint32_t i = 0; i < perFat; ++i)
      PutLe(file, sectorOffset(fatAt[k]) + size_t{i} * 4, fat[size_t{k} * perFat + i], 4);

  // Directory entries; each storage's children form a chain of right siblings.
  auto entry = [&](size_t index, const std::string& name, uint8_t type, uint32_t child, uint32_t right, uint32_t start,
                   uint64_t size) {
    const size_t off = sectorOffset(dirStart + static_cast<uint32_t>(index / perDir)) + (index % perDir) * 128;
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
  const uint32_t storageIndex = static_cast<uint32_t>(1 + all.size());
  const bool hasStorage = !layout.embedded.empty();
  entry(0, "Root Entry", 5, streams.empty() ? (hasStorage ? storageIndex : kNone) : 1, kNone, kEnd, 0);
  for (size_t i = 0; i < all.size(); ++i) {
    const bool inStorage = i >= streams.size();
    const size_t lastOfGroup = inStorage ? all.size() - 1 : streams.size() - 1;
    uint32_t right = i < lastOfGroup ? uint32_t(i + 2) : kNone;
    if (!inStorage && i == lastOfGroup && hasStorage) right = storageIndex;
    entry(i + 1, all[i]->name, 2, kNone, right, streamStart[i], all[i]->data.size());
    std::copy(all[i]->data.begin(), all[i]->data.end(), file.begin() + long(sectorOffset(streamStart[i])));
  }
  if (hasStorage) entry(storageIndex, "ObjectPool", 1, uint32_t(streams.size() + 1), kNone, 0, 0);
  for (size_t i = entries; i < size_t{dirSectors} * perDir; ++i) {  // unused entries
    const size_t off = sectorOffset(dirStart + static_cast<uint32_t>(i / perDir)) + (i % perDir) * 128;
    PutLe(file, off + 0x44, kNone, 4);
    PutLe(file, off + 0x48, kNone, 4);
    PutLe(file, off + 0x4C, kNone, 4);
  }
  return file;
}

inline std::vector<uint8_t> BuildCompoundFile(const std::vector<Ole2Stream>& streams, bool directoryAtEnd) {
  Ole2Layout layout;
  layout.directoryAtEnd = directoryAtEnd;
  return BuildCompoundFile(streams, layout);
}

}  // namespace sm::raw::testing
