// damage_marks.cpp --- the entries to mark after an analysis that met damage, and the texts about it.
#include "wizard/damage_marks.h"

namespace sm::wizard {

const std::string& DamageMarks::TipOf(uint32_t inode) const {
  static const std::string none;
  auto it = tips.find(inode);
  return it == tips.end() ? none : it->second;
}

DamageMarks MarksOfDamage(const ext2::DamageReport& damage) {
  constexpr size_t kTipNotes = 5;  // a tooltip is no place for a long list; the log has all of them
  DamageMarks marks;
  marks.total = damage.total;
  std::unordered_map<uint32_t, size_t> notesOf;
  // Every kind names the entry the user should distrust by its inode: the entry itself, or the folder whose
  // listing lost entries.
  for (const ext2::DamageNote& note : damage.notes) {
    const size_t n = ++notesOf[note.inode];
    std::string& tip = marks.tips[note.inode];
    if (n <= kTipNotes) tip += (tip.empty() ? "" : "\n") + ext2::DamageNoteText(note);
  }
  for (const auto& [inode, n] : notesOf)
    if (n > kTipNotes) marks.tips[inode] += "\nand " + std::to_string(n - kTipNotes) + " more (see View Report)";
  return marks;
}

std::string DamageStatusText(uint64_t total) { return "Damaged Parts Found : " + std::to_string(total); }

std::string DamageFoundMessage(uint64_t total) {
  return "Damaged Parts Found : " + std::to_string(total) +
         "\n\nSome folders or files could not be read whole. They are marked \"" + kDamagedStateText +
         "\" in the folder tree and the file list; files saved from them may hold zeros where data could not be "
         "read. The activity log (Maintenance > Report > View Report) names each damaged part.";
}

}  // namespace sm::wizard
