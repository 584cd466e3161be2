// damage_marks.h --- which entries of the folder tree and the file list stand for something the analysis could
// not read whole, and what the user is told about it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "ext2/damage_note.h"
#include "ext2/entry_tree.h"
#include "ext2/file_list.h"

namespace sm::wizard {

// The text of the file list's State column for a damaged entry (empty for the others).
inline constexpr const char* kDamagedStateText = "Damaged";

// The inodes of the entries to mark: files and folders whose inode could not be read, and folders whose listing
// is incomplete (a block that could not be read or holds a broken entry). The root folder is inode 2.
struct DamageMarks {
  std::unordered_set<uint32_t> inodes;
  uint64_t total = 0;  // damage notes counted by the analysis (also those beyond the kept notes)
  bool empty() const { return total == 0; }
  bool Marks(uint32_t inode) const { return inodes.count(inode) > 0; }
};

DamageMarks MarksOfDamage(const ext2::DamageReport& damage);

// What a marked row or tree item says when the pointer rests on it: the notes about that inode, one per line.
std::string DamageTipOf(const ext2::DamageReport& damage, uint32_t inode);

// The line under the trees after an analysis that met damage: "Damaged Parts Found : 3".
std::string DamageStatusText(uint64_t total);

// Said once after such an analysis.
std::string DamageFoundMessage(uint64_t total);

}  // namespace sm::wizard
