// recovery_state_format.cpp --- the bytes of a recovery-state file: encoding the live state, decoding a file.
#include "reports/recovery_state_format.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>

#include "platform/byte_order.h"

namespace sm::reports {
namespace {

// Collects the file's bytes in order; Take moves them out, so a Writer is used for one file only.
class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U32(uint32_t v) {
    std::array<uint8_t, 4> b{};
    storeLe32(b, 0, v);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
  }
  // Writes only the upper 32 bits of a wide number. Its low half was written earlier by U32, so
  // the two halves of one value sit in different parts of the file.
  void High(uint64_t v) { U32(static_cast<uint32_t>(v >> 32)); }
  void Bytes(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

void WriteRecord(Writer& w, const ext2::EntryNode& node) {
  // ext2 names never pass 255 bytes; a longer one would make a record every reader refuses.
  const std::string_view name = std::string_view(node.name).substr(0, kMaxNameBytes);
  // The length counts the name and the 17 fixed bytes but not this length word itself. For
  // example, a name "a" gives 1 + 17 = 18.
  w.U32(static_cast<uint32_t>(name.size()) + kRecordFixedBytes);
  w.Bytes(name);
  w.U32(node.parentInode);
  w.U32(node.inode);
  // Only the low 32 bits of the size go here. The high half is written in the trailer, in the same
  // record order.
  w.U32(static_cast<uint32_t>(node.size));
  w.U32(node.mtime);
  w.U8(node.fileType);
}

// Reads fields in file order. Every read checks the remaining length first.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t remaining() const { return bytes_.size() - pos_; }
  bool Skip(size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& v) {
    if (remaining() < 1) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool U32(uint32_t& v) {
    if (remaining() < 4) return false;
    v = loadLe32(bytes_, pos_);
    pos_ += 4;
    return true;
  }
  // Puts the next word above the low half `v` already holds.
  bool High(uint64_t& v) {
    uint32_t high = 0;
    if (!U32(high)) return false;
    // Keeps the low half and replaces the high one. For example, v = 0x1234 and a word of 1 give
    // 0x100001234.
    v = (v & 0xFFFFFFFFu) | (uint64_t{high} << 32);
    return true;
  }
  bool Text(size_t n, std::string& out) {
    if (n > remaining()) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  // Near the end of the file this returns fewer than n bytes. ReadTrailer relies on that shortness
  // to tell a tag that was cut off.
  std::span<const uint8_t> Peek(size_t n) const { return bytes_.subspan(pos_, std::min(n, remaining())); }
  size_t position() const { return pos_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// The smallest record is its 4-byte length plus 17 fixed bytes, which is 21 bytes.
constexpr size_t kSmallestRecord = 4 + kRecordFixedBytes;

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: a file larger than that is checked piece by piece.
  while (!bytes.empty()) {
    // Pieces of 2^30 bytes always fit in zlib's uInt length, and chaining crc gives the same
    // result as one call over the whole span.
    const size_t piece = std::min<size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<uint32_t>(crc);
}

StateDamage ReadRecords(Reader& r, std::vector<SavedEntry>& out) {
  uint32_t count = 0;
  if (!r.U32(count)) return StateDamage::Truncated;
  // Each record takes at least 21 bytes. With 100 bytes left, at most 4 fit. Refusing here keeps
  // reserve from allocating for an impossible count.
  if (count > r.remaining() / kSmallestRecord) return StateDamage::CountExceedsFile;
  out.clear();
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t recordLength = 0;
    if (!r.U32(recordLength)) return StateDamage::Truncated;
    if (recordLength < kRecordFixedBytes || recordLength > kMaxRecordLength) return StateDamage::BadRecordLength;
    // After this check the name and all 17 fixed bytes fit in the file, so the reads below cannot
    // fail and their results go unchecked.
    if (recordLength > r.remaining()) return StateDamage::Truncated;
    SavedEntry e;
    uint32_t sizeLow = 0;
    r.Text(recordLength - kRecordFixedBytes, e.name);
    if (e.name.find('\0') != std::string::npos) return StateDamage::NulInName;
    r.U32(e.parentInode);
    r.U32(e.inode);
    r.U32(sizeLow);
    r.U32(e.mtime);
    r.U8(e.fileType);
    // The record holds only the low half of the size. The trailer may later OR in the high half.
    e.size = sizeLow;
    out.push_back(std::move(e));
  }
  return StateDamage::None;
}

// Reads the optional trailer after the inode tables. It fills inodeSize, revLevel and the has
// flags only when every check passes.
StateDamage ReadTrailer(Reader& r, RecoveryStateData& out) {
  const auto tag = r.Peek(kTrailerTag.size());
  // This is also true when the file ends partway through the tag but the bytes present match so
  // far.
  const bool tagPrefix = !tag.empty() && std::equal(tag.begin(), tag.end(), kTrailerTag.begin());
  // A tag a few bits away from the real one is a damaged trailer, not other bytes: read as a file without
  // trailer, its sizes would silently lose their high halves.
  int differingBits = 0;
  for (size_t i = 0; i < tag.size(); ++i)
    differingBits += std::popcount(static_cast<unsigned>(tag[i] ^ kTrailerTag[i]));
  // Example: a full-length tag with one flipped bit differs by 1 bit, so it is refused. No bytes
  // at all leave the tag empty, which reads as a file without a trailer.
  if (!tagPrefix && tag.size() == kTrailerTag.size() && differingBits <= 4) return StateDamage::BadTrailer;
  // Other bytes after the inode tables are ignored, as every reader has always ignored them. A file cut off
  // inside the tag lost its trailer: its sizes would silently lose their high halves.
  if (!tagPrefix) return StateDamage::None;
  if (tag.size() < kTrailerTag.size()) return StateDamage::BadTrailer;
  r.Skip(kTrailerTag.size());
  uint32_t version = 0, inodeSize = 0, revLevel = 0, entryCount = 0;
  if (!r.U32(version) || !r.U32(inodeSize) || !r.U32(revLevel) || !r.U32(entryCount)) {
    return StateDamage::BadTrailer;
  }
  // The entry count must match the folder and file records read earlier, one high word per record.
  const uint64_t records = uint64_t{out.folders.size()} + out.files.size();
  const uint32_t blockSize = out.layout.sectorsPerBlock * kSectorSize;
  const bool inodeSizeFits =
      std::has_single_bit(inodeSize) && inodeSize >= ext2::kMinInodeSize && inodeSize <= blockSize;
  // The check entryCount > remaining / 4 makes sure every high-size word fits, so the reads in the
  // loop below cannot fail.
  if (version == 0 || entryCount != records || !inodeSizeFits || entryCount > r.remaining() / 4) {
    return StateDamage::BadTrailer;
  }
  for (auto* list : {&out.folders, &out.files}) {
    for (SavedEntry& e : *list) {
      uint32_t high = 0;
      r.U32(high);
      e.size |= uint64_t{high} << 32;
    }
  }
  // A version-1 trailer ends the file: bytes after it mean a damaged version number of a later trailer.
  if (version == 1 && r.remaining() != 0) return StateDamage::BadTrailer;
  if (version >= 3) {
    // The wide numbers are read in exactly the order EncodeRecoveryState writes them. Each High
    // keeps the low half that the main body already supplied.
    if (!r.High(out.context.partitionSectors) || !r.High(out.context.partitionStart)) return StateDamage::BadTrailer;
    uint32_t partitionCount = 0;
    // The count must equal the partitions read from the main body, so every saved partition gets
    // its own high halves.
    if (!r.U32(partitionCount) || partitionCount != out.partitions.size()) return StateDamage::BadTrailer;
    for (SavedPartition& p : out.partitions)
      if (!r.High(p.sectorCount) || !r.High(p.startSector)) return StateDamage::BadTrailer;
    ext2::Ext2Volume& l = out.layout;
    for (uint64_t* field :
         {&l.partitionSectorCount, &l.partitionStartSector, &l.blocksCount, &l.superblockSector, &l.descriptorSector})
      if (!r.High(*field)) return StateDamage::BadTrailer;
    uint32_t tableCount = 0;
    // The inode-table count has already been checked against groupCount. Here it must also match
    // the list decoded before.
    if (!r.U32(tableCount) || tableCount != out.inodeTables.size()) return StateDamage::BadTrailer;
    for (uint64_t& block : out.inodeTables)
      if (!r.High(block)) return StateDamage::BadTrailer;
    ext2::VolumeFeatures& f = out.features;
    for (uint32_t* field : {&f.compat, &f.incompat, &f.roCompat, &f.descriptorSize, &f.firstMetaBg, &f.backupGroups[0],
                            &f.backupGroups[1]})
      if (!r.U32(*field)) return StateDamage::BadTrailer;
    // The descriptor size decides how descriptors are read again: the superblock's own rules hold.
    if (!std::has_single_bit(f.descriptorSize) || f.descriptorSize < 32 || f.descriptorSize > 1024)
      return StateDamage::BadTrailer;
    out.hasFeatures = true;
  }
  if (version >= 2) {
    // The checksum covers everything after the header text up to this position, which is the same
    // range the encoder hashed.
    const size_t checked = r.position();
    uint32_t stored = 0;
    if (!r.U32(stored)) return StateDamage::BadTrailer;
    // The header is left out of the checksum. Loading never compares the header, so a file with
    // other header text but intact data still passes.
    if (stored != Crc32(r.bytes().first(checked).subspan(kStateHeader.size()))) return StateDamage::ChecksumMismatch;
    out.hasChecksum = true;
  }
  // These fields are set only after every trailer check has passed.
  out.hasTrailer = true;
  out.inodeSize = inodeSize;
  out.revLevel = revLevel;
  return StateDamage::None;
}

}  // namespace

// Gives a readable reason for a refused file, one phrase for each StateDamage value.
std::string_view StateDamageText(StateDamage damage) {
  switch (damage) {
    case StateDamage::None:
      return "not damaged";
    case StateDamage::Truncated:
      return "a field runs past the end of the file";
    case StateDamage::CountExceedsFile:
      return "a count or length the rest of the file cannot hold";
    case StateDamage::BadRecordLength:
      return "a record length below 17 or above 272";
    case StateDamage::NulInName:
      return "a name holding a NUL byte";
    case StateDamage::TooManyPartitions:
      return "more partitions than the partition list holds";
    case StateDamage::BadMode:
      return "a recovery mode other than Quick or Advanced";
    case StateDamage::BadBlockSize:
      return "a block size other than 1, 2 or 4 KiB";
    case StateDamage::InodeTablesDisagree:
      return "an inode-table count that differs from the group count";
    case StateDamage::BadTrailer:
      return "a damaged trailer";
    case StateDamage::ChecksumMismatch:
      return "a checksum that does not match the file's bytes";
  }
  return "unknown damage";
}

// Writes the header, the context, the partitions, the eleven layout numbers, the folder and file
// records, the inode tables, then a version-3 trailer and its checksum.
std::vector<uint8_t> EncodeRecoveryState(const StateContext& context, const PartitionList& partitions,
                                         const ext2::OpenVolume& volume, const ext2::EntryTree& entries) {
  Writer w;
  w.Bytes(kStateHeader);
  w.U32(static_cast<uint32_t>(context.diskModel.size()));
  w.Bytes(context.diskModel);
  // Only the low byte of the mode and of the disk number is stored.
  w.U8(static_cast<uint8_t>(context.mode));
  w.U8(static_cast<uint8_t>(context.diskNumber));
  w.U32(static_cast<uint32_t>(context.partitionSectors));
  w.U32(static_cast<uint32_t>(context.partitionStart));
  // At most kMaxPartitions are written. The trailer repeats this same capped count, so the
  // decoder's count comparison agrees.
  const uint32_t partitionCount = std::min(partitions.partitionCount, kMaxPartitions);
  w.U8(static_cast<uint8_t>(partitionCount));
  for (uint32_t i = 0; i < partitionCount; ++i) {
    w.U32(static_cast<uint32_t>(partitions.records[i].sectorCount));
    w.U32(static_cast<uint32_t>(partitions.records[i].startSector));
  }
  const ext2::Ext2Volume& l = volume.layout;
  // The low halves here; the high halves of the wide numbers go in the trailer.
  for (uint64_t v : {l.partitionSectorCount, l.partitionStartSector, uint64_t{l.sectorsPerBlock}, l.blocksCount,
                     uint64_t{l.inodesCount}, uint64_t{l.blocksPerGroup}, uint64_t{l.inodesPerGroup},
                     uint64_t{l.groupCount}, l.superblockSector, uint64_t{l.sectorsPerGroup}, l.descriptorSector}) {
    w.U32(static_cast<uint32_t>(v));
  }
  for (const auto* list : {&entries.FolderList(), &entries.FileList()}) {
    w.U32(static_cast<uint32_t>(list->size()));
    for (const ext2::EntryNode& node : *list) WriteRecord(w, node);
  }
  w.U32(static_cast<uint32_t>(volume.inodeTables.size()));
  for (uint64_t block : volume.inodeTables) w.U32(static_cast<uint32_t>(block));

  w.Bytes(kTrailerTag);
  w.U32(kTrailerVersion);
  w.U32(volume.inodeSize);
  w.U32(volume.revLevel);
  // Folders plus files, which is the count ReadTrailer compares against the records it has read.
  w.U32(static_cast<uint32_t>(entries.FolderList().size() + entries.FileList().size()));
  for (const auto* list : {&entries.FolderList(), &entries.FileList()}) {
    for (const ext2::EntryNode& node : *list) w.U32(static_cast<uint32_t>(node.size >> 32));
  }
  // This order of high halves must match ReadTrailer exactly, since nothing in the file labels
  // these fields.
  w.High(context.partitionSectors);
  w.High(context.partitionStart);
  w.U32(partitionCount);
  for (uint32_t i = 0; i < partitionCount; ++i) {
    w.High(partitions.records[i].sectorCount);
    w.High(partitions.records[i].startSector);
  }
  for (uint64_t v :
       {l.partitionSectorCount, l.partitionStartSector, l.blocksCount, l.superblockSector, l.descriptorSector})
    w.High(v);
  w.U32(static_cast<uint32_t>(volume.inodeTables.size()));
  for (uint64_t block : volume.inodeTables) w.High(block);
  const ext2::VolumeFeatures& f = volume.features;
  for (uint32_t v :
       {f.compat, f.incompat, f.roCompat, f.descriptorSize, f.firstMetaBg, f.backupGroups[0], f.backupGroups[1]})
    w.U32(v);
  std::vector<uint8_t> bytes = w.Take();
  // The CRC covers every byte after the header text. It is appended low byte first.
  const uint32_t crc = Crc32(std::span<const uint8_t>(bytes).subspan(kStateHeader.size()));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return bytes;
}

// Reads the fields in file order and returns at the first problem found. A file that ends after
// the inode tables loads without a trailer.
StateDamage DecodeRecoveryState(std::span<const uint8_t> bytes, RecoveryStateData& out) {
  Reader r(bytes);
  // Resets all fields so nothing from earlier use survives, and restores the no-trailer defaults.
  out = RecoveryStateData{};
  uint32_t modelLength = 0;
  if (!r.Skip(kStateHeader.size()) || !r.U32(modelLength)) return StateDamage::Truncated;
  // A model length larger than the remaining bytes is reported as a length the file cannot hold,
  // not as a short field.
  if (!r.Text(modelLength, out.context.diskModel)) return StateDamage::CountExceedsFile;

  uint8_t mode = 0, disk = 0, partitionCount = 0;
  uint32_t chosenSectors = 0, chosenStart = 0;
  if (!r.U8(mode) || !r.U8(disk) || !r.U32(chosenSectors) || !r.U32(chosenStart) || !r.U8(partitionCount)) {
    return StateDamage::Truncated;
  }
  out.context.partitionSectors = chosenSectors;
  out.context.partitionStart = chosenStart;
  // Only analysed partitions are saved, and the raw mode has none.
  if (mode != 1 && mode != 2) return StateDamage::BadMode;
  out.context.mode = mode;
  out.context.diskNumber = disk;
  // This check comes before the loop, so a bad count never fills the list.
  if (partitionCount > kMaxPartitions) return StateDamage::TooManyPartitions;
  for (uint8_t i = 0; i < partitionCount; ++i) {
    uint32_t sectors = 0, start = 0;
    if (!r.U32(sectors) || !r.U32(start)) return StateDamage::Truncated;
    out.partitions.push_back({sectors, start});
  }

  ext2::Ext2Volume& l = out.layout;
  uint32_t fields[11] = {};
  for (uint32_t& field : fields)
    if (!r.U32(field)) return StateDamage::Truncated;
  // The numbers are taken in the order the encoder wrote them. Only their low halves are known
  // until the trailer is read.
  l = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
       fields[6], fields[7], fields[8], fields[9], fields[10]};
  // Every block read divides by the block size and sizes its buffers from it.
  if (l.sectorsPerBlock != 2 && l.sectorsPerBlock != 4 && l.sectorsPerBlock != 8) return StateDamage::BadBlockSize;

  if (StateDamage d = ReadRecords(r, out.folders); d != StateDamage::None) return d;
  if (StateDamage d = ReadRecords(r, out.files); d != StateDamage::None) return d;

  uint32_t inodeTableCount = 0;
  if (!r.U32(inodeTableCount)) return StateDamage::Truncated;
  // Makes sure every table word fits, so the unchecked reads in the loop below always succeed.
  if (inodeTableCount > r.remaining() / 4) return StateDamage::CountExceedsFile;
  // Inodes are located through the table of their group; a list of another length would send them astray.
  if (inodeTableCount != l.groupCount) return StateDamage::InodeTablesDisagree;
  // Only the low halves are filled here; a version-3 trailer adds the high ones.
  out.inodeTables.resize(inodeTableCount);
  for (uint64_t& block : out.inodeTables) {
    uint32_t low = 0;
    r.U32(low);
    block = low;
  }

  return ReadTrailer(r, out);
}

}  // namespace sm::reports
