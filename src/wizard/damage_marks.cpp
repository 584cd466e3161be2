// damage_marks.cpp --- the entries to mark after an analysis that met damage, and the texts about it.
#include "wizard/damage_marks.h"

namespace sm::wizard {

DamageMarks MarksOfDamage(const ext2::DamageReport& damage) {
  DamageMarks marks;
  marks.total = damage.total;
  // Every kind names the entry the user should distrust by its inode: the entry itself, or the folder whose
  // listing lost entries.
  for (const ext2::DamageNote& note : damage.notes) marks.inodes.insert(note.inode);
  return marks;
}

std::string DamageTipOf(const ext2::DamageReport& damage, uint32_t inode) {
  constexpr size_t kTipNotes = 5;  // a tooltip is no place for a long list; the log has all of them
  std::string tip;
  size_t shown = 0, more = 0;
  for (const ext2::DamageNote& note : damage.notes) {
    if (note.inode != inode) continue;
    if (shown == kTipNotes) {
      ++more;
      continue;
    }
    tip += (tip.empty() ? "" : "\n") + ext2::DamageNoteText(note);
    ++shown;
  }
  if (more > 0) tip += "\nand " + std::to_string(more) + " more (see View Report)";
  return tip;
}

std::string DamageStatusText(uint64_t total) { return "Damaged Parts Found : " + std::to_string(total); }

std::string DamageFoundMessage(uint64_t total) {
  return "Damaged Parts Found : " + std::to_string(total) +
         "\n\nSome folders or files could not be read whole. They are marked \"" + kDamagedStateText +
         "\" in the folder tree and the file list; files saved from them may hold zeros where data could not be "
         "read. The activity log (Maintenance > Report > View Report) names each damaged part.";
}

}  // namespace sm::wizard
