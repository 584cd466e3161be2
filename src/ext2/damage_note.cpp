// damage_note.cpp --- the texts of damage notes.
#include "ext2/damage_note.h"

namespace sm::ext2 {

std::string DamageNoteText(const DamageNote& note) {
  // The folder and past-volume texts name the inode and the block. InodeUnreadable names the inode
  // alone.
  switch (note.kind) {
    case DamageKind::FolderBlockUnreadable:
      return "folder (inode " + std::to_string(note.inode) + "), block " + std::to_string(note.block) +
             ": sectors could not be read; entries there may be missing";
    case DamageKind::FolderBlockBroken:
      return "folder (inode " + std::to_string(note.inode) + "), block " + std::to_string(note.block) +
             ": a damaged entry; the entries after it are missing";
    case DamageKind::InodeUnreadable:
      return "entry (inode " + std::to_string(note.inode) + "): its inode could not be read; size and date unknown";
    case DamageKind::BlockPastVolume:
      return "file (inode " + std::to_string(note.inode) + "): its block map names block " +
             std::to_string(note.block) + ", past the volume's end; that part of the file is not on the disk";
  }
  // Reached only for a kind outside the four enumerators, such as a value cast from an integer.
  return "damaged";
}

}  // namespace sm::ext2
