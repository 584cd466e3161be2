// byte_source.cpp --- in-memory and sector-cached byte sources, and the forward pattern search.
#include "raw/byte_source.h"

#include <algorithm>
#include <cstring>

#include "platform/disk_device.h"

namespace sm::raw {
namespace {

constexpr uint64_t kSector = kSectorSize;
constexpr size_t kSearchPiece = size_t{1} << 20;

// Written as two steps so that offset + n is never computed and cannot overflow.
bool InRange(uint64_t offset, size_t n, uint64_t size) { return offset <= size && size - offset >= n; }

}  // namespace

bool ByteSource::Visit(uint64_t offset, uint64_t length, const Visitor& visit) {
  // The range is read in pieces of 1 MiB through one reused buffer.
  if (offset > size() || size() - offset < length) return false;
  std::vector<uint8_t> piece;
  for (uint64_t done = 0; done < length;) {
    piece.resize(static_cast<size_t>(std::min<uint64_t>(kSearchPiece, length - done)));
    if (!Read(offset + done, piece)) return false;
    // A visitor returning false stops the walk early, which still counts as success.
    if (!visit(offset + done, piece)) return true;
    done += piece.size();
  }
  return true;
}

bool MemoryByteSource::Visit(uint64_t offset, uint64_t length, const Visitor& visit) {
  if (offset > bytes_.size() || bytes_.size() - offset < length) return false;
  // All the bytes are already in memory, so the whole range goes to the visitor in one call and
  // its answer has nothing left to stop.
  if (length > 0) visit(offset, bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
  return true;
}

bool MemoryByteSource::Read(uint64_t offset, std::span<uint8_t> out) {
  if (!InRange(offset, out.size(), bytes_.size())) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

CachedSectorSource::CachedSectorSource(SectorReader readSectors, uint64_t sizeBytes)
    : read_(std::move(readSectors)), size_(sizeBytes / kSector * kSector), blocks_(kBlockCount) {}

// A hit refreshes the block's lastUse from the counter, which rises by one on every call; a miss
// refills the block with the smallest lastUse. The returned reference stays valid only until the
// next Fetch, which may refill that block.
const CachedSectorSource::Block& CachedSectorSource::Fetch(uint64_t index) {
  ++clock_;
  Block* victim = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.index == index) {
      b.lastUse = clock_;
      return b;
    }
    if (b.lastUse < victim->lastUse) victim = &b;
  }
  const uint64_t blockBytes = uint64_t{kBlockSectors} * kSector;
  const uint64_t first = index * blockBytes;
  // The last block of the source may be shorter than a full block.
  const uint64_t bytes = std::min(blockBytes, size_ - first);
  victim->bytes.assign(bytes, 0);
  read_(first / kSector, static_cast<uint32_t>(bytes / kSector), victim->bytes.data());
  victim->index = index;
  victim->lastUse = clock_;
  return *victim;
}

bool CachedSectorSource::Read(uint64_t offset, std::span<uint8_t> out) {
  if (!InRange(offset, out.size(), size_)) return false;
  const uint64_t blockBytes = uint64_t{kBlockSectors} * kSector;
  size_t done = 0;
  while (done < out.size()) {
    const uint64_t at = offset + done;
    const Block& block = Fetch(at / blockBytes);
    const size_t within = static_cast<size_t>(at % blockBytes);
    // A read that crosses a block boundary copies up to the block's end and fetches the next block
    // on the following turn.
    const size_t n = std::min(out.size() - done, block.bytes.size() - within);
    std::memcpy(out.data() + done, block.bytes.data() + within, n);
    done += n;
  }
  return true;
}

bool CachedSectorSource::Visit(uint64_t offset, uint64_t length, const Visitor& visit) {
  if (offset > size_ || size_ - offset < length) return false;
  const uint64_t blockBytes = uint64_t{kBlockSectors} * kSector;
  for (uint64_t done = 0; done < length;) {
    const uint64_t at = offset + done;
    const Block& block = Fetch(at / blockBytes);
    const size_t within = static_cast<size_t>(at % blockBytes);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, block.bytes.size() - within));
    // The visitor sees bytes inside a cache block, valid only during the call.
    if (!visit(at, {block.bytes.data() + within, n})) return true;
    done += n;
  }
  return true;
}

std::optional<uint64_t> FindForward(ByteSource& source, uint64_t from, uint64_t to, std::span<const uint8_t> pattern) {
  to = std::min(to, source.size());
  const size_t length = pattern.size();
  // An empty pattern, an empty range, or a range shorter than the pattern finds nothing.
  if (length == 0 || from >= to || to - from < length) return std::nullopt;
  std::optional<uint64_t> found;
  // The last length - 1 bytes of the piece before, so that a match straddling two pieces is seen.
  std::vector<uint8_t> seam;
  uint64_t seamAt = from;
  source.Visit(from, to - from, [&](uint64_t at, std::span<const uint8_t> piece) {
    if (!seam.empty()) {
      const size_t take = std::min(piece.size(), length - 1);
      std::vector<uint8_t> joined(seam);
      joined.insert(joined.end(), piece.begin(), piece.begin() + static_cast<long>(take));
      // Only starts inside the seam are tried here; starts inside the piece are left to the scan
      // below. With a pattern of 4 bytes, 3 seam bytes and 3 taken bytes make 6, and starts 0 to 2
      // are tried.
      for (size_t i = 0; i < seam.size() && i + length <= joined.size(); ++i)
        if (std::memcmp(joined.data() + i, pattern.data(), length) == 0) {
          found = seamAt + i;
          return false;
        }
    }
    // Most bytes are not the pattern's first byte: memchr skips them, so the search runs near memory speed.
    if (piece.size() >= length) {
      const uint8_t* p = piece.data();
      // last is the final start at which the whole pattern still fits inside the piece.
      const uint8_t* const last = piece.data() + (piece.size() - length);
      while (p <= last) {
        const void* hit = std::memchr(p, pattern[0], static_cast<size_t>(last - p) + 1);
        if (!hit) break;
        p = static_cast<const uint8_t*>(hit);
        if (std::memcmp(p, pattern.data(), length) == 0) {
          found = at + static_cast<uint64_t>(p - piece.data());
          return false;
        }
        ++p;
      }
    }
    // Keep the bytes a straddling match could begin in: the last length - 1 of everything seen so far.
    const size_t keep = length - 1;
    if (piece.size() >= keep) {
      seam.assign(piece.end() - static_cast<long>(keep), piece.end());
    } else {
      // Pieces shorter than length - 1 are appended, so the seam can span several small pieces.
      seam.insert(seam.end(), piece.begin(), piece.end());
      if (seam.size() > keep) seam.erase(seam.begin(), seam.end() - static_cast<long>(keep));
    }
    // seamAt is the offset of the seam's first byte: for a piece of 4096 bytes at 1000 and a
    // pattern of 4 bytes, it is 1000 + 4096 - 3 = 5093.
    seamAt = at + piece.size() - seam.size();
    return true;
  });
  return found;
}

}  // namespace sm::raw
