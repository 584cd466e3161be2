// journal_directory_names.cpp --- former names from directory blocks: journal copies and the slack of live blocks.
#include "ext2/journal_directory_names.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

#include "ext2/inline_data.h"
#include "ext2/inode_flags.h"
#include "ext2/journal_format.h"
#include "ext2/journal_inode.h"
#include "platform/byte_order.h"

namespace sm::ext2 {
namespace {

// The fixed part of an entry: inode (4), rec_len (2), then name_len and file type (1 each), or a
// 2-byte name_len without filetype.
constexpr uint32_t kEntryHeader = 8;
// A header plus a name of 1 to 4 bytes, rounded to 4.
constexpr uint32_t kSmallestEntry = 12;
constexpr uint8_t kHighestFileType = 7;
constexpr uint8_t kHighestHashVersion = 6;
constexpr uint8_t kDxInfoLength = 8;
// Upper bounds for dx_root_info fields; a block exceeding them is not taken for an index root.
constexpr uint8_t kHighestIndexLevels = 3;

// The bytes an entry with a name of `nameLen` bytes needs, rounded up to 4.
uint32_t RealSize(uint32_t nameLen) { return (kEntryHeader + nameLen + 3) & ~3u; }

// Header fields of one directory entry as stored, before any plausibility check.
struct RawEntry {
  uint32_t inode = 0;
  uint32_t recLen = 0;
  uint32_t nameLen = 0;
  uint8_t fileType = 0;
};

RawEntry DecodeEntry(std::span<const uint8_t> block, uint32_t at, const DirectoryNameRules& rules) {
  RawEntry e;
  e.inode = loadLe32(block, at);
  e.recLen = loadLe16(block, at + 4);
  // Without filetype, name_len is 16 bits and the file type reads as 0.
  e.nameLen = rules.fileTypes ? block[at + 6] : loadLe16(block, at + 6);
  e.fileType = rules.fileTypes ? block[at + 7] : 0;
  return e;
}

// An entry's header fits the space from `at` to `end` (its rec_len included).
bool HeaderFits(const RawEntry& e, uint32_t at, uint32_t end) {
  // For example, rec_len 20 with name_len 13 fails, since 8 + 13 > 20; rec_len must also be
  // 4-aligned and stay before `end`.
  return e.recLen >= kSmallestEntry && e.recLen % 4 == 0 && e.recLen <= end - at &&
         kEntryHeader + e.nameLen <= e.recLen;
}

bool NameIsPlausible(std::span<const uint8_t> name) {
  // 1 to 255 bytes with no NUL or slash, the only bytes a name cannot hold.
  if (name.empty() || name.size() > 255) return false;
  for (uint8_t c : name)
    if (c == 0 || c == '/') return false;
  return true;
}

bool EntryIsPlausible(const RawEntry& e, std::span<const uint8_t> name, const DirectoryNameRules& rules) {
  // An inodesCount of 0 leaves the inode number unbounded.
  if (e.inode == 0 || (rules.inodesCount != 0 && e.inode > rules.inodesCount)) return false;
  // With filetype, type 0 is rejected as well, which keeps chance byte patterns out.
  if (rules.fileTypes && (e.fileType == 0 || e.fileType > kHighestFileType)) return false;
  return NameIsPlausible(name);
}

bool IsName(std::span<const uint8_t> name, std::string_view text) {
  return name.size() == text.size() && std::equal(name.begin(), name.end(), text.begin());
}

bool IndexCountsFit(std::span<const uint8_t> block, uint32_t at, uint32_t entriesSpace) {
  const uint32_t limit = loadLe16(block, at);
  const uint32_t count = loadLe16(block, at + 2);
  // With metadata checksums an 8-byte tail takes the last index slot.
  const uint32_t full = entriesSpace / 8;
  // For example, a 4096-byte root leaves 4064 bytes, or 508 slots, so limit must be 508 or 507 and
  // count between 1 and limit.
  return (limit == full || limit + 1 == full) && count >= 1 && count <= limit;
}

// The first block of a hashed folder: ".", then ".." whose rec_len covers the index root.
bool IsHtreeRoot(std::span<const uint8_t> block) {
  const uint32_t size = static_cast<uint32_t>(block.size());
  if (size < 0x28) return false;
  // The '.' entry has rec_len 12 and '..' spans the rest; then dx_root_info at 0x18 has a zero
  // reserved word, hash version, info length 8 and levels; then the limit and count at 0x20.
  return loadLe16(block, 4) == 12 && loadLe16(block, 16) == size - 12 && loadLe32(block, 0x18) == 0 &&
         block[0x1C] <= kHighestHashVersion && block[0x1D] == kDxInfoLength && block[0x1E] <= kHighestIndexLevels &&
         IndexCountsFit(block, 0x20, size - 0x20);
}

// An interior index block: one empty entry spanning the block, then the index.
bool IsHtreeNode(std::span<const uint8_t> block) {
  const uint32_t size = static_cast<uint32_t>(block.size());
  if (size < 0x10) return false;
  // Inode 0, rec_len equal to the block size (masked, since a 65536-byte block stores 0), zero
  // name length and type, then the limit and count.
  return loadLe32(block, 0) == 0 && loadLe16(block, 4) == (size & 0xFFFF) && block[6] == 0 && block[7] == 0 &&
         IndexCountsFit(block, 8, size - 8);
}

void ScanSlack(std::span<const uint8_t> block, uint32_t from, uint32_t end, const DirectoryNameRules& rules,
               std::vector<FoundName>& names) {
  // Removed entries keep their own rec_len, which ends at or before the end of the gap they were merged into.
  uint32_t at = (from + 3) & ~3u;
  // The scan stops once fewer bytes remain than the smallest entry.
  while (at < end && end - at >= kSmallestEntry) {
    const RawEntry e = DecodeEntry(block, at, rules);
    if (HeaderFits(e, at, end)) {
      const auto name = block.subspan(at + kEntryHeader, e.nameLen);
      if (EntryIsPlausible(e, name, rules) && !IsName(name, ".") && !IsName(name, "..")) {
        names.push_back({e.inode, e.fileType, std::string(name.begin(), name.end()), at, NamePlace::Slack});
        at += RealSize(e.nameLen);  // an entry removed before this one may sit in this one's own gap
        continue;
      }
    }
    // If nothing plausible is found here, the scan tries the next 4-byte boundary.
    at += 4;
  }
}

}  // namespace

DirectoryBlockNames ReadDirectoryBlockNames(std::span<const uint8_t> block, const DirectoryNameRules& rules) {
  DirectoryBlockNames result;
  const uint32_t size = static_cast<uint32_t>(block.size());
  // An interior index block holds no names; the flag lets callers tell it from an empty folder
  // block.
  if (IsHtreeNode(block)) {
    result.htreeIndex = true;
    return result;
  }
  const bool root = IsHtreeRoot(block);
  uint32_t at = 0;
  while (at < size && size - at >= kEntryHeader) {
    const RawEntry e = DecodeEntry(block, at, rules);
    if (!HeaderFits(e, at, size)) break;  // a malformed entry ends the chain; what follows cannot be placed
    const auto name = block.subspan(at + kEntryHeader, e.nameLen);
    // '.' is recognised only as the first entry and '..' only at 12 right after it; anywhere else
    // both are dropped.
    if (at == 0 && e.inode != 0 && IsName(name, ".")) {
      result.selfInode = e.inode;
    } else if (at == 12 && result.selfInode != 0 && IsName(name, "..")) {
      result.parentInode = e.inode;
    } else if (EntryIsPlausible(e, name, rules) && !IsName(name, ".") && !IsName(name, "..")) {
      result.names.push_back({e.inode, e.fileType, std::string(name.begin(), name.end()), at, NamePlace::Entry});
    }
    if (root && at == 12) {  // the rest of the block is the index, not entries
      result.htreeIndex = true;
      return result;
    }
    // A removed first entry keeps only its rec_len (inode 0); without a name its whole span is gap.
    const uint32_t used = e.nameLen == 0 ? kEntryHeader : RealSize(e.nameLen);
    // The gap past the real size may hold entries removed later, e.g. rec_len 40 for a 5-byte name
    // (real size 16) leaves 24 bytes to scan.
    if (e.recLen > used) ScanSlack(block, at + used, at + e.recLen, rules, result.names);
    // HeaderFits guarantees rec_len is at least 12, so the walk always advances.
    at += e.recLen;
  }
  return result;
}

bool HarvestJournalNames(const JournalIndex& index, const ReadJournalBlockFn& read, uint32_t folderInode,
                         std::span<const uint64_t> blocks, const NameHarvestOptions& options,
                         std::vector<NameCandidate>& out) {
  const uint32_t blockSize = options.rules.blockSize;
  // A block too small for any entry yields no names, which is not a failure.
  if (blockSize < kSmallestEntry) return true;
  std::vector<uint8_t> buffer(blockSize);
  // The parent is part of the key because copies of one block may carry different '.' inodes.
  std::map<std::tuple<uint32_t, uint32_t, std::string>, size_t> seen;  // (parent, inode, name) -> place in `out`
  for (uint64_t fsBlock : blocks) {
    for (const JournalCopy& copy : index.CopiesOf(fsBlock)) {
      // Copies from transactions without a commit are skipped unless the options ask for them.
      if (!options.includeUncommitted && !copy.committed) continue;
      if (!ReadJournalCopy(copy, read, buffer)) continue;
      const DirectoryBlockNames names = ReadDirectoryBlockNames(buffer, options.rules);
      // Index-only blocks add nothing, but a root keeps the names found before its index.
      if (names.htreeIndex && names.names.empty()) continue;
      // A block's own '.' names its folder; otherwise the caller's folder inode is used.
      const uint32_t parent = names.selfInode != 0 ? names.selfInode : folderInode;
      for (const FoundName& found : names.names) {
        const auto key = std::make_tuple(parent, found.inode, found.name);
        if (const auto it = seen.find(key); it != seen.end()) {
          NameCandidate& known = out[it->second];
          // A name seen again keeps one candidate, moved to the newer transaction's copy and
          // block.
          if (TidNewer(copy.tid, known.tid)) {
            known.tid = copy.tid;
            known.commitSeconds = copy.commitSeconds;
            known.fsBlock = fsBlock;
            known.source = found.place == NamePlace::Entry ? NameSource::JournalEntry : NameSource::JournalSlack;
          }
          continue;
        }
        // At the limit it returns false at once and keeps what was gathered; true means every copy
        // was read.
        if (out.size() >= options.maxCandidates) return false;
        NameCandidate candidate;
        candidate.parentInode = parent;
        candidate.inode = found.inode;
        candidate.fileType = found.fileType;
        candidate.name = found.name;
        candidate.fsBlock = fsBlock;
        candidate.source = found.place == NamePlace::Entry ? NameSource::JournalEntry : NameSource::JournalSlack;
        candidate.tid = copy.tid;
        candidate.commitSeconds = copy.commitSeconds;
        seen.emplace(key, out.size());
        out.push_back(std::move(candidate));
      }
    }
  }
  return true;
}

bool HarvestInlineFolderNames(const JournalIndex& index, const ReadJournalBlockFn& read, uint32_t folderInode,
                              const InodeSlot& slot, uint32_t generation, const NameHarvestOptions& options,
                              std::vector<NameCandidate>& out) {
  constexpr uint16_t kFolderMode = 0x4000, kTypeMask = 0xF000;
  const uint32_t blockSize = options.rules.blockSize;
  // The record must lie within one block at its offset.
  if (slot.inodeSize < kInodeRecordMinSize || slot.offset > blockSize || slot.inodeSize > blockSize - slot.offset)
    return true;
  std::vector<uint8_t> buffer(blockSize);
  std::map<std::tuple<uint32_t, std::string>, size_t> seen;  // (inode, name) -> place in `out`
  bool room = true;
  for (const JournalCopy& copy : index.CopiesOf(slot.tableBlock)) {
    if (!room) break;
    if (!options.includeUncommitted && !copy.committed) continue;
    if (!ReadJournalCopy(copy, read, buffer)) continue;
    const auto record = std::span<const uint8_t>(buffer).subspan(slot.offset, slot.inodeSize);
    const JournalInodeFields fields = DecodeJournalInode(record);
    // Only a live inline folder of the same generation counts, so a copy from an earlier use of
    // the inode number is left out.
    if ((fields.mode & kTypeMask) != kFolderMode || (fields.flags & kInodeFlagInlineData) == 0 ||
        fields.linksCount == 0 || fields.dtime != 0 || fields.generation != generation)
      continue;
    const std::optional<std::vector<uint8_t>> data = DecodeInlineData(record);
    if (!data) continue;
    // There is no stop flag here, and entries are taken whether or not the parse ends soundly.
    ParseInlineDirectory(*data, nullptr, [&](const DirectoryEntry& entry) {
      const auto name = std::span(reinterpret_cast<const uint8_t*>(entry.name.data()), entry.name.size());
      // Only inode and file type are filled, which is all EntryIsPlausible reads besides the name.
      RawEntry e;
      e.inode = entry.inode;
      e.fileType = entry.fileType;
      // Once room is false the callback cannot stop the parse, so each later entry returns here,
      // and the copy loop breaks at its next turn.
      if (!room || !EntryIsPlausible(e, name, options.rules) || IsName(name, ".") || IsName(name, "..")) return;
      const auto key = std::make_tuple(entry.inode, entry.name);
      if (const auto it = seen.find(key); it != seen.end()) {
        NameCandidate& known = out[it->second];
        if (TidNewer(copy.tid, known.tid)) {
          known.tid = copy.tid;
          known.commitSeconds = copy.commitSeconds;
        }
        return;
      }
      if (out.size() >= options.maxCandidates) {
        room = false;
        return;
      }
      NameCandidate candidate;
      // Inline names always belong to the caller's folder and point at the inode-table block.
      candidate.parentInode = folderInode;
      candidate.inode = entry.inode;
      candidate.fileType = entry.fileType;
      candidate.name = entry.name;
      candidate.fsBlock = slot.tableBlock;
      candidate.source = NameSource::JournalEntry;
      candidate.tid = copy.tid;
      candidate.commitSeconds = copy.commitSeconds;
      seen.emplace(key, out.size());
      out.push_back(std::move(candidate));
    });
  }
  // False exactly when the candidate limit was reached.
  return room;
}

bool HarvestLiveSlack(std::span<const uint8_t> block, uint32_t folderInode, uint64_t fsBlock,
                      const NameHarvestOptions& options, std::vector<NameCandidate>& out) {
  const DirectoryBlockNames names = ReadDirectoryBlockNames(block, options.rules);
  for (const FoundName& found : names.names) {
    // Entries still in the chain are skipped; only names from gaps are taken.
    if (found.place != NamePlace::Slack) continue;
    if (out.size() >= options.maxCandidates) return false;
    NameCandidate candidate;
    candidate.parentInode = names.selfInode != 0 ? names.selfInode : folderInode;
    candidate.inode = found.inode;
    candidate.fileType = found.fileType;
    candidate.name = found.name;
    candidate.fsBlock = fsBlock;
    // Live slack comes from no transaction, so no tid or commit time is set.
    candidate.source = NameSource::LiveSlack;
    out.push_back(std::move(candidate));
  }
  return true;
}

}  // namespace sm::ext2
