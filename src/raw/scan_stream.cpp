// scan_stream.cpp --- the chunks read ahead of the raw scan, and the byte source over them.
#include "raw/scan_stream.h"

#include <algorithm>
#include <cstring>

namespace sm::raw {

ScanStream::ScanStream(SectorReader& reader, uint64_t first, uint64_t end, uint32_t chunkSectors, size_t chunkCount)
    : reader_(reader),
      first_(first),
      end_(std::max(first, end)),
      chunkSectors_(std::max<uint32_t>(chunkSectors, 1)),
      chunkTotal_((end_ - first_ + chunkSectors_ - 1) / chunkSectors_),
      inOrder_(reader) {
  // A short range needs fewer and smaller chunks than a disk.
  const size_t count = static_cast<size_t>(std::clamp<uint64_t>(chunkTotal_, 1, std::max<size_t>(chunkCount, 1)));
  const size_t slotBytes =
      size_t{std::min<uint64_t>(chunkSectors_, std::max<uint64_t>(end_ - first_, 1))} * kSectorSize;
  slots_.resize(count);
  for (Slot& slot : slots_) slot.bytes.reset(new uint8_t[slotBytes]);  // filled by the reads, never zeroed
}

uint32_t ScanStream::ChunkLength(uint64_t chunk) const {
  return static_cast<uint32_t>(std::min<uint64_t>(chunkSectors_, end_ - ChunkFirst(chunk)));
}

ScanStream::Slot& ScanStream::Load(uint64_t chunk) {
  // The slot is the one loaded last among those the scan has moved past: where the scan finds no document it
  // moves on chunk by chunk, and its reads then go into one buffer still in the processor's cache, not round a
  // ring of them. A free slot is always there: at most chunkCount - 1 other chunks are within reach.
  Slot* chosen = nullptr;
  for (Slot& slot : slots_) {
    const bool free = !InReach(slot.chunk);  // never loaded (UINT64_MAX) or moved past
    if (free && (chosen == nullptr || slot.loaded > chosen->loaded)) chosen = &slot;
  }
  chosen->chunk = chunk;
  chosen->loaded = ++loads_;
  chosen->whole = reader_.ReadQuietly(ChunkFirst(chunk), ChunkLength(chunk), chosen->bytes.get());
  ++(chosen->whole ? chunksRead_ : chunksFailed_);
  return *chosen;
}

std::span<const uint8_t> ScanStream::BytesAt(uint64_t offset, uint64_t maxBytes) {
  const uint64_t sector = offset / kSectorSize;
  if (maxBytes == 0 || sector < first_ || sector >= end_) return {};
  const uint64_t chunk = (sector - first_) / chunkSectors_;
  if (!InReach(chunk)) return {};
  const auto held = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.chunk == chunk; });
  const Slot& slot = held != slots_.end() ? *held : Load(chunk);
  if (!slot.whole) return {};
  const uint64_t within = offset - ChunkFirst(chunk) * kSectorSize;
  const uint64_t length = std::min<uint64_t>(uint64_t{ChunkLength(chunk)} * kSectorSize - within, maxBytes);
  return {slot.bytes.get() + within, static_cast<size_t>(length)};
}

void ScanStream::Advance(uint64_t sector) {
  if (sector <= first_) return;
  // Chunks jumped over are never read: a chunk is read only when asked for.
  base_ = std::max(base_, std::min((sector - first_) / chunkSectors_, chunkTotal_));
}

ScanByteSource::ScanByteSource(ScanStream* stream, CachedSectorSource::SectorReader readSectors, uint64_t sizeBytes)
    : stream_(stream), cache_(std::move(readSectors), sizeBytes) {}

void ScanByteSource::Advance(uint64_t sector) {
  if (!stream_) return;
  stream_->Advance(sector);
  resident_ = nullptr;
  residentFrom_ = residentTo_ = 0;
}

std::span<const uint8_t> ScanByteSource::Streamed(uint64_t offset, uint64_t maxBytes) {
  if (!stream_) return {};
  if (!resident_ || offset < residentFrom_ || offset >= residentTo_) {
    // Asked for the whole rest of the chunk, so that later reads in it are served from here.
    const auto chunk = stream_->BytesAt(offset, UINT64_MAX);
    if (chunk.empty()) return {};
    resident_ = chunk.data();
    residentFrom_ = offset;
    residentTo_ = offset + chunk.size();
  }
  const uint64_t n = std::min(maxBytes, residentTo_ - offset);
  return {resident_ + (offset - residentFrom_), static_cast<size_t>(n)};
}

namespace {

// How much the cache serves at a time before the stream is asked again: up to the cache's next block.
uint64_t CachePiece(uint64_t offset, uint64_t left) {
  const uint64_t block = uint64_t{CachedSectorSource::kBlockSectors} * kSectorSize;
  return std::min(left, block - offset % block);
}

}  // namespace

bool ScanByteSource::Read(uint64_t offset, std::span<uint8_t> out) {
  if (offset > size() || size() - offset < out.size()) return false;
  for (size_t done = 0; done < out.size();) {
    const uint64_t at = offset + done;
    if (auto piece = Streamed(at, out.size() - done); !piece.empty()) {
      std::memcpy(out.data() + done, piece.data(), piece.size());
      done += piece.size();
      continue;
    }
    const size_t n = static_cast<size_t>(CachePiece(at, out.size() - done));
    if (!cache_.Read(at, out.subspan(done, n))) return false;
    done += n;
  }
  return true;
}

bool ScanByteSource::Visit(uint64_t offset, uint64_t length, const Visitor& visit) {
  if (offset > size() || size() - offset < length) return false;
  for (uint64_t done = 0; done < length;) {
    const uint64_t at = offset + done;
    if (auto piece = Streamed(at, length - done); !piece.empty()) {
      if (!visit(at, piece)) return true;
      done += piece.size();
      continue;
    }
    const uint64_t n = CachePiece(at, length - done);
    bool more = true;
    if (!cache_.Visit(at, n,
                      [&](uint64_t pieceAt, std::span<const uint8_t> piece) { return more = visit(pieceAt, piece); }))
      return false;
    if (!more) return true;
    done += n;
  }
  return true;
}

}  // namespace sm::raw
