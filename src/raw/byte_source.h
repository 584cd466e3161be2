// byte_source.h --- the bytes of a scanned range as the document parsers see them: random access, bounded.
//
// A document's extent is measured by reading its structures (an OLE2 FAT, a ZIP end record, PNG chunks) wherever
// they lie, often past the window in which its header was found. Offsets are absolute bytes of the disk;
// nothing at or past size() belongs to the scan, so a structure reaching there makes its document truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace sm::raw {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The end of the bytes that may be read.
  virtual uint64_t size() const = 0;
  // Copies out.size() bytes from `offset`. False, with `out` unspecified, when they do not all lie below size().
  virtual bool Read(uint64_t offset, std::span<uint8_t> out) = 0;

  // Hands the bytes [offset, offset + length) to `visit` piece by piece, in order, without copying them where
  // the source holds them already (searches and writes of whole documents run at memory speed that way);
  // stops when `visit` returns false. False when the bytes do not all lie below size().
  using Visitor = std::function<bool(uint64_t at, std::span<const uint8_t> piece)>;
  virtual bool Visit(uint64_t offset, uint64_t length, const Visitor& visit);
};

// Bytes held in memory (tests and fuzzing).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, std::span<uint8_t> out) override;
  bool Visit(uint64_t offset, uint64_t length, const Visitor& visit) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Reads whole 512-byte sectors through `readSectors` (first sector, count, buffer; unreadable sectors must come
// back as zeros) and keeps the last few blocks it read: a parser that looks at a header, then at a table a few
// sectors on, then back, reads the disk once, and a document measured and then written is mostly read once.
class CachedSectorSource : public ByteSource {
 public:
  using SectorReader = std::function<void(uint64_t firstSector, uint32_t count, uint8_t* buffer)>;
  CachedSectorSource(SectorReader readSectors, uint64_t sizeBytes);
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, std::span<uint8_t> out) override;
  bool Visit(uint64_t offset, uint64_t length, const Visitor& visit) override;

  static constexpr uint32_t kBlockSectors = 512;  // 256 KiB
  static constexpr size_t kBlockCount = 8;

 private:
  struct Block {
    uint64_t index = UINT64_MAX;
    uint64_t lastUse = 0;
    std::vector<uint8_t> bytes;
  };
  const Block& Fetch(uint64_t index);

  SectorReader read_;
  uint64_t size_;
  uint64_t clock_ = 0;
  std::vector<Block> blocks_;
};

// The first offset p in [from, to) at which `pattern` stands wholly below `to`; nullopt when there is none.
std::optional<uint64_t> FindForward(ByteSource& source, uint64_t from, uint64_t to, std::span<const uint8_t> pattern);

}  // namespace sm::raw
