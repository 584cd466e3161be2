// page.h --- the pages of the main window: which controls the wizard shows, hides and enables at each point.
#pragma once

namespace sm::wizard {

// The values are the page codes of the window's design, kept so that the log of a run reads the same.
enum class Page : int {
  DiskSearch = 0,        // a disk and mode are chosen: the disk step gives way to the partition search
  DiskAndMode = 1,       // the first step: disk and mode selection
  PartitionList = 3,     // the partitions found, with "Search More Partitions"
  Analysing = 4,         // the analysis runs: the partition step is locked
  FolderTreeLocked = 5,  // the walk has ended: the folder tree is shown but not yet enabled
  FolderTree = 6,        // the analysed partition: folders, files and the commands that need them
  BackToPartitions = 7,  // Back from the folder tree to the partition list
  RawRecovery = 8,       // the raw recovery page
  SearchingMore = 9,     // "Search More Partitions" runs
  SearchedMore = 10,     // ... and has ended
  LostSearch = 18,       // the lost-data search runs
  LeavingRaw = 88,       // Back from the raw recovery page to the first step
};

}  // namespace sm::wizard
