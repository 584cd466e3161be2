// damage_note.h --- what an analysis could not read, kept so that the log, the list and the command line can say so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sm::ext2 {

enum class DamageKind {
  FolderBlockUnreadable,  // sectors of a folder's block could not be read: entries there are missing
  FolderBlockBroken,      // a folder's block holds a damaged entry: the entries after it are missing
  InodeUnreadable,        // the inode of an entry could not be read: its size and date are unknown
  BlockPastVolume,        // a file's inode names a block past the volume's end: that part of it is not there
};

struct DamageNote {
  DamageKind kind = DamageKind::FolderBlockUnreadable;
  uint32_t inode = 0;  // the folder, or the entry whose inode was lost
  uint64_t block = 0;  // the folder's block (folder damage)
};

// At most this many notes are kept; the count of all of them is kept beside.
inline constexpr size_t kMaxDamageNotes = 10000;

struct DamageReport {
  std::vector<DamageNote> notes;
  uint64_t total = 0;
  void Add(const DamageNote& note) {
    ++total;
    if (notes.size() < kMaxDamageNotes) notes.push_back(note);
  }
  bool empty() const { return total == 0; }
};

// "folder 12, block 345: sectors could not be read; its entries there are missing", and the like.
std::string DamageNoteText(const DamageNote& note);

}  // namespace sm::ext2
