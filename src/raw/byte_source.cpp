// byte_source.cpp --- in-memory and sector-cached byte sources, and the forward pattern search.
#include "raw/byte_source.h"

#include <algorithm>
#include <cstring>

namespace sm::raw {
namespace {

constexpr uint64_t kSector = 512;
constexpr size_t kSearchPiece = size_t{1} << 20;

bool InRange(uint64_t offset, size_t n, uint64_t size) { return offset <= size && size - offset >= n; }

}  // namespace

bool MemoryByteSource::Read(uint64_t offset, std::span<uint8_t> out) {
  if (!InRange(offset, out.size(), bytes_.size())) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

CachedSectorSource::CachedSectorSource(SectorReader readSectors, uint64_t sizeBytes)
    : read_(std::move(readSectors)), size_(sizeBytes / kSector * kSector), blocks_(kBlockCount) {}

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
    const size_t n = std::min(out.size() - done, block.bytes.size() - within);
    std::memcpy(out.data() + done, block.bytes.data() + within, n);
    done += n;
  }
  return true;
}

std::optional<uint64_t> FindForward(ByteSource& source, uint64_t from, uint64_t to, std::span<const uint8_t> pattern) {
  to = std::min(to, source.size());
  const size_t length = pattern.size();
  if (length == 0 || from >= to || to - from < length) return std::nullopt;
  std::vector<uint8_t> piece;
  uint64_t at = from;
  while (to - at >= length) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kSearchPiece + length - 1, to - at));
    piece.resize(n);
    if (!source.Read(at, piece)) return std::nullopt;
    // Most bytes are not the pattern's first byte: memchr skips them, so the search runs near memory speed.
    const uint8_t* p = piece.data();
    const uint8_t* const last = piece.data() + (n - length);
    while (p <= last) {
      const void* hit = std::memchr(p, pattern[0], static_cast<size_t>(last - p) + 1);
      if (!hit) break;
      p = static_cast<const uint8_t*>(hit);
      if (std::memcmp(p, pattern.data(), length) == 0) return at + static_cast<uint64_t>(p - piece.data());
      ++p;
    }
    at += n - (length - 1);  // the next piece repeats the last length - 1 bytes: a match may straddle pieces
  }
  return std::nullopt;
}

}  // namespace sm::raw
