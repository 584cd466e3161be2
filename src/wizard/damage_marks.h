// damage_marks.h --- which entries of the folder tree and the file list stand for something the analysis could
// not read whole, and what the user is told about it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ext2/damage_note.h"

namespace sm::wizard {

// The text of the file list's State column for a damaged entry (empty for the others).
inline constexpr const char* kDamagedStateText = "Damaged";

// The entries to mark, by inode: files and folders whose inode could not be read, and folders whose listing is
// incomplete (a block that could not be read or holds a broken entry). The root folder is inode 2. Each comes with
// what its tooltip says: the notes about it, one per line.
struct DamageMarks {
  std::unordered_map<uint32_t, std::string> tips;
  uint64_t total = 0;  // damage notes counted by the analysis (also those beyond the kept notes)
  bool empty() const { return total == 0; }
  bool Marks(uint32_t inode) const { return tips.count(inode) > 0; }
  // The tooltip of a marked inode; empty for the others.
  const std::string& TipOf(uint32_t inode) const;
};

// Built once per analysis, in one pass over the notes: the list asks for a tip per row it shows.
DamageMarks MarksOfDamage(const ext2::DamageReport& damage);

// The line under the trees after an analysis that met damage: "Damaged Parts Found : 3".
std::string DamageStatusText(uint64_t total);

// Said once after such an analysis.
std::string DamageFoundMessage(uint64_t total);

}  // namespace sm::wizard
