// inline_data.cpp --- reading the data ext4 keeps in the inode record.
#include "ext2/inline_data.h"

#include <string_view>

#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

constexpr size_t kBlockOffset = 40;  // i_block within the record
constexpr size_t kExtraSizeOffset = 128;
constexpr uint32_t kAttributeMagic = 0xEA020000;
constexpr size_t kEntryHeader = 16;
constexpr uint8_t kSystemIndex = 7;  // the "system." name prefix
constexpr std::string_view kDataName = "data";

}  // namespace

std::optional<std::vector<uint8_t>> DecodeInlineData(std::span<const uint8_t> record) {
  if (record.size() < kBlockOffset + kInlineBlockBytes) return std::nullopt;
  std::vector<uint8_t> data(record.begin() + kBlockOffset, record.begin() + kBlockOffset + kInlineBlockBytes);
  if (record.size() < kExtraSizeOffset + 2) return data;  // a 128-byte record has no room for attributes
  const size_t extra = loadLe16(record, kExtraSizeOffset);
  const size_t header = kExtraSizeOffset + extra;
  if (extra % 4 != 0 || header + 4 > record.size()) return std::nullopt;
  if (loadLe32(record, header) != kAttributeMagic) return data;
  const size_t first = header + 4;
  // Entries follow one another up to four zero bytes; each is at least 16 bytes, so the walk ends by itself.
  for (size_t at = first; at + 4 <= record.size() && loadLe32(record, at) != 0;) {
    if (at + kEntryHeader > record.size()) return std::nullopt;
    const size_t nameLength = record[at];
    const uint8_t nameIndex = record[at + 1];
    const size_t valueOffset = loadLe16(record, at + 2);
    const uint32_t valueInode = loadLe32(record, at + 4);
    const size_t valueSize = loadLe32(record, at + 8);
    if (at + kEntryHeader + nameLength > record.size()) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(record.data() + at + kEntryHeader), nameLength);
    if (nameIndex == kSystemIndex && name == kDataName) {
      // The value's offset counts from the first entry; a value in another inode is not this feature's.
      if (valueInode != 0 || valueOffset > record.size() - first || valueSize > record.size() - first - valueOffset)
        return std::nullopt;
      data.insert(data.end(), record.begin() + first + valueOffset, record.begin() + first + valueOffset + valueSize);
      return data;
    }
    at += (kEntryHeader + nameLength + 3) & ~size_t{3};
  }
  return data;
}

bool ParseInlineDirectory(std::span<const uint8_t> data, const std::atomic<bool>* stopRequested,
                          const std::function<void(const DirectoryEntry&)>& onEntry) {
  if (data.size() < kInlineBlockBytes) return false;
  bool sound = !IsDamagedEnd(ParseDirectoryBlock(
      data.subspan(kInlineParentBytes, kInlineBlockBytes - kInlineParentBytes), stopRequested, onEntry));
  if (data.size() > kInlineBlockBytes)
    sound = !IsDamagedEnd(ParseDirectoryBlock(data.subspan(kInlineBlockBytes), stopRequested, onEntry)) && sound;
  return sound;
}

}  // namespace sm::ext2
