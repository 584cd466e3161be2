// geometry_file.cpp --- the record format of "C:\DP".
#include "disk/geometry_file.h"

namespace sm {
namespace {

class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> file) : file_(file) {}

  // Reads the record at offset_ and moves past it; ByteAt turns any byte beyond the file into 0,
  // so a truncated file gives zeros and never throws.
  uint16_t Next() {
    const size_t length = ByteAt(offset_);
    // Only the two low bytes of the value are kept, however long it is.
    const uint16_t value =
        static_cast<uint16_t>((length > 0 ? ByteAt(offset_ + 2) : 0) | (length > 1 ? ByteAt(offset_ + 3) << 8 : 0));
    // Each record is a length byte, one spare byte, the value and three spare bytes: with length 4
    // the next record starts 9 bytes further on.
    offset_ += length + 5;
    return value;
  }

 private:
  uint8_t ByteAt(size_t offset) const { return offset < file_.size() ? file_[offset] : 0; }

  std::span<const uint8_t> file_;
  size_t offset_ = 0;
};

void AppendRecord(std::vector<uint8_t>& out, uint64_t value) {
  // Values wider than 32 bits take 8 bytes; 70000 is written as 04 00 70 11 01 00 00 00 00, and
  // reads back as 4464.
  const size_t width = value > 0xFFFFFFFFu ? 8 : 4;
  out.push_back(static_cast<uint8_t>(width));
  out.push_back(0);
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  // These three spare bytes make the record width + 5 bytes long, the step Next takes.
  out.insert(out.end(), 3, 0);
}

}  // namespace

GeometryRecords DecodeGeometryFile(std::span<const uint8_t> file) {
  RecordReader reader(file);
  GeometryRecords records;
  records.heads = reader.Next();
  records.sectorsPerTrack = reader.Next();
  records.cylinders = reader.Next();
  return records;
}

std::vector<uint8_t> EncodeGeometryFile(uint64_t heads, uint64_t sectorsPerTrack, uint64_t cylinders) {
  std::vector<uint8_t> out;
  AppendRecord(out, heads);
  AppendRecord(out, sectorsPerTrack);
  AppendRecord(out, cylinders);
  return out;
}

}  // namespace sm
