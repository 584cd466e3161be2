// inline_data.h --- ext4's inline data: small files and folders whose bytes lie in the inode record itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ext2/directory_parser.h"

namespace sm::ext2 {

// The 60 bytes of i_block come first; the rest of the data is the value of the "system.data" extended attribute
// kept in the record's space after its extra fields.
inline constexpr size_t kInlineBlockBytes = 60;
// An inline folder's i_block opens with its parent's inode number; its entries follow.
inline constexpr size_t kInlineParentBytes = 4;

// The data of an inline inode from its whole record (the volume's inode size): i_block, then the attribute's
// value when there is one. nullopt when the attribute area breaks its own rules (a bad magic number is not
// that: a small file may have no attribute at all).
std::optional<std::vector<uint8_t>> DecodeInlineData(std::span<const uint8_t> record);

// Calls `onEntry` for the entries of an inline folder's data (as DecodeInlineData gives it): those of i_block
// after the parent's number, then those of the attribute's value. Returns whether both parts ended soundly.
bool ParseInlineDirectory(std::span<const uint8_t> data, const std::atomic<bool>* stopRequested,
                          const std::function<void(const DirectoryEntry&)>& onEntry);

}  // namespace sm::ext2
