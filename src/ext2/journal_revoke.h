// journal_revoke.h --- the records of a journal revoke block: blocks whose older copies replay must skip.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sm::ext2 {

enum class RevokeCheck {
  Accepted,
  TooShort,       // the block cannot hold the 16-byte revoke header
  CountTooLarge,  // r_count passes the block (or its checksum tail): the block is not used
};

// Appends the revoked block numbers of revoke `block` (a whole journal block) to `blocks`: 8-byte records under
// 64bit, else 4-byte ones, from offset 16 up to r_count (which counts the header). Nothing is appended unless the
// result is Accepted.
RevokeCheck DecodeRevokeRecords(std::span<const uint8_t> block, uint32_t featureIncompat,
                                std::vector<uint64_t>& blocks);

}  // namespace sm::ext2
