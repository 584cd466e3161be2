// recovery_state.cpp --- saving the analysis to a recovery-state file and restoring it in two wizard stages.
#include "reports/recovery_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "ext2/inode.h"
#include "ext2/journal_lost_search.h"
#include "ext2/quick_analysis.h"
#include "ext2/superblock.h"
#include "platform/disk_list.h"
#include "platform/invoking_user.h"
#include "platform/write_target.h"
#include "reports/state_disk_check.h"

namespace sm::reports {
namespace {

void RestorePartitions(const RecoveryStateData& state, StateWizard& wizard, PartitionList& partitions) {
  partitions = PartitionList{};
  for (const SavedPartition& p : state.partitions) {
    PartitionInfo& record = partitions.records[partitions.partitionCount++];
    record.sectorCount = p.sectorCount;
    record.startSector = p.startSector;
  }
  wizard.OnRestoringPartitions();
  wizard.SetDiskNumber(state.context.diskNumber);
  wizard.RecreatePartitionTree();
  for (uint32_t i = 0; i < partitions.partitionCount; ++i) {
    partitions.records[i].treeNode = wizard.AddPartitionNode(PartitionLabel(i));
  }
  wizard.ChangeStep(+1);
  wizard.ExpandPartitionTree();
  wizard.OnPartitionsRestored();
}

void RestoreEntries(RecoveryStateData& state, StateWizard& wizard, ext2::Ext2Workspace& workspace) {
  ext2::OpenVolume& volume = workspace.volume;
  volume.reader = wizard.DiskReader();
  volume.layout = state.layout;
  volume.inodeSize = state.inodeSize;
  volume.revLevel = state.revLevel;
  volume.inodeTables = std::move(state.inodeTables);
  // The feature words decide how folders and sizes are read; files saved before they were kept take them from
  // the volume's superblock, when the disk is there to read it.
  if (state.hasFeatures) {
    volume.features = state.features;
  } else {
    ext2::OpenVolume probe = volume;
    volume.features = probe.reader != nullptr && ext2::ReloadInodeSize(probe) ? probe.features : ext2::VolumeFeatures{};
  }

  ext2::EntryTree& entries = workspace.entries;
  entries.ResetEntryTree();
  for (SavedEntry& e : state.folders) {
    entries.AppendFolderEntry(std::move(e.name), e.inode, e.parentInode, e.mtime, e.size);
    ++entries.folderCount;
  }
  for (SavedEntry& e : state.files) {
    entries.AppendFileEntry(std::move(e.name), e.inode, e.parentInode, e.mtime, e.size, e.fileType);
    ++entries.fileCount;
  }
  // Deleted files that the journal brought back are listed with their names and sizes; their maps are taken
  // from the journal again, as the search took them.
  ext2::RederiveJournalFiles(workspace);

  wizard.RecreateFolderTree();
  wizard.OnWalkEnded();
  ext2::ShowFolderTreeAndRoot(workspace, wizard);
}

// Nothing is ever written to a state file being loaded, so it is opened for reading only.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

}  // namespace

std::string StateFileName(const std::string& chosenPath) {
  const size_t nameStart = chosenPath.find_last_of('/') + 1;  // 0 when there is no folder part
  const size_t dot = chosenPath.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > nameStart && dot + 1 < chosenPath.size();
  return hasExtension ? chosenPath : chosenPath + ".sav";
}

SaveOutcome SaveRecoveryStateFile(const std::string& path, StateWizard& wizard, const PartitionList& partitions,
                                  const ext2::Ext2Workspace& workspace, WriteTargetRefusal* refusalOut) {
  StateContext context;
  context.diskModel = wizard.DiskModel();
  context.mode = static_cast<uint16_t>(wizard.Mode());
  context.diskNumber = wizard.DiskNumber();
  context.partitionSectors = wizard.PartitionSectors();
  context.partitionStart = wizard.PartitionStart();
  const std::vector<uint8_t> bytes = EncodeRecoveryState(context, partitions, workspace.volume, workspace.entries);

  // Never onto a disk being read, a device or a fifo: asked first by the path, then again of the very file opened
  // (without truncating it and without waiting on a fifo), so nothing is cut before it is known to be safe.
  const std::vector<std::string> disks = DiskList();
  WriteTargetRefusal refusal = CheckWriteTarget(path, disks);
  int fd = -1;
  if (refusal == WriteTargetRefusal::None) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return SaveOutcome::CannotOpen;
    refusal = CheckOpenWriteTarget(fd, disks);
  }
  if (refusal != WriteTargetRefusal::None) {
    if (fd >= 0) ::close(fd);
    if (refusalOut != nullptr) *refusalOut = refusal;
    return SaveOutcome::Refused;
  }
  std::FILE* file = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    ::close(fd);
    return SaveOutcome::CannotOpen;
  }
  GiveToInvokingUser(path, fd);  // saved in the user's home, the state file is the user's
  // A file cut short by a full disk would be refused as damaged when loaded; say so now, while the analysis
  // is still in memory and can be saved elsewhere.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) return SaveOutcome::CannotWrite;
  return SaveOutcome::Saved;
}

LoadOutcome LoadRecoveryStateBytes(std::span<const uint8_t> bytes, StateWizard& wizard, PartitionList& partitions,
                                   ext2::Ext2Workspace& workspace) {
  const int step = wizard.Step();
  if (step != 0 && step != 1) return LoadOutcome::WrongStep;
  RecoveryStateData state;
  if (DecodeRecoveryState(bytes, state) != StateDamage::None) return LoadOutcome::Damaged;
  // The entries are read back from the disk: they must be this disk's. Checked before anything changes; without
  // a disk to read, the saved analysis is only listed.
  const StateDiskCheck onDisk =
      step == 1 ? CheckStateAgainstDisk(state.layout, state.inodeSize, wizard.DiskReader()) : StateDiskCheck::NoDisk;
  if (onDisk == StateDiskCheck::NoSuperblock || onDisk == StateDiskCheck::LayoutDiffers)
    return LoadOutcome::NotThisDisk;
  wizard.SetMode(static_cast<RecoveryMode>(state.context.mode));
  wizard.SetPartition(state.context.partitionSectors, state.context.partitionStart);
  if (step == 0) {
    RestorePartitions(state, wizard, partitions);
    return LoadOutcome::PartitionsRestored;
  }
  RestoreEntries(state, wizard, workspace);
  return LoadOutcome::EntriesRestored;
}

LoadOutcome LoadRecoveryStateFile(const std::string& path, StateWizard& wizard, PartitionList& partitions,
                                  ext2::Ext2Workspace& workspace) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return LoadOutcome::CannotOpen;
  return LoadRecoveryStateBytes(bytes, wizard, partitions, workspace);
}

}  // namespace sm::reports
