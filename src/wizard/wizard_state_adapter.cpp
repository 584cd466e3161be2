// wizard_state_adapter.cpp --- the recovery-state file's view of the wizard.
#include "wizard/wizard_state_adapter.h"

#include "wizard/main_wizard.h"

namespace sm::wizard {

// Each getter reads the wizard's context at the moment the state file asks, so a save records
// whatever step, mode, disk and partition the wizard holds right then.
int WizardStateAdapter::Step() const { return wizard_.context().step; }
reports::RecoveryMode WizardStateAdapter::Mode() const { return wizard_.context().mode; }
void WizardStateAdapter::SetMode(reports::RecoveryMode mode) { wizard_.context().mode = mode; }
uint16_t WizardStateAdapter::DiskNumber() const { return wizard_.context().diskNumber; }
void WizardStateAdapter::SetDiskNumber(uint16_t diskNumber) {
  wizard_.context().diskNumber = diskNumber;
  // The label is rebuilt from the number on every set, so diskNumber 3 gives "Disk3" and a loaded
  // state never leaves a label from an earlier disk.
  wizard_.context().diskLabel = "Disk" + std::to_string(diskNumber);
}
std::string WizardStateAdapter::DiskModel() const { return wizard_.context().diskModel; }
uint64_t WizardStateAdapter::PartitionSectors() const { return wizard_.context().partitionSectors; }
uint64_t WizardStateAdapter::PartitionStart() const { return wizard_.context().partitionStart; }
// Count and start are set together; a state file restores a partition as the pair, with no moment
// where one belongs to an older partition.
void WizardStateAdapter::SetPartition(uint64_t sectors, uint64_t start) {
  wizard_.context().partitionSectors = sectors;
  wizard_.context().partitionStart = start;
}
// Both file dialogs go to the host, whose nullopt (Cancel) passes straight back to the save or
// load.
std::optional<std::string> WizardStateAdapter::AskSaveStateFile() { return wizard_.host().AskSaveStateFile(); }
std::optional<std::string> WizardStateAdapter::AskOpenStateFile() { return wizard_.host().AskOpenStateFile(); }
void WizardStateAdapter::RecreatePartitionTree() { wizard_.RecreatePartitionTree(); }
TreeItemHandle WizardStateAdapter::AddPartitionNode(const std::string& label) {
  return wizard_.AddPartitionNode(label);
}
void WizardStateAdapter::ExpandPartitionTree() {
  // Only the top item is expanded, and nothing happens when the wizard has no partition tree.
  if (WizardTreeView* tree = wizard_.partitionTree()) tree->model().SetExpanded(tree->topItem(), true);
}
void WizardStateAdapter::RecreateFolderTree() { wizard_.RecreateFolderTree(); }

void WizardStateAdapter::ShowProgressDisplay() { wizard_.ShowProgressDisplay(); }
void WizardStateAdapter::SetStatus(const std::string& text) { wizard_.SetStatus(text); }
void WizardStateAdapter::SetProgress(int percent) { wizard_.SetProgress(percent); }
// A load shows the disk-search page while it rebuilds partitions and the partition list once they
// are back, as a live search would.
void WizardStateAdapter::OnRestoringPartitions() { wizard_.ShowPage(Page::DiskSearch); }
void WizardStateAdapter::OnPartitionsRestored() { wizard_.ShowPage(Page::PartitionList); }
void WizardStateAdapter::ChangeStep(int delta) { wizard_.ChangeStep(delta); }
// Returns the address of the current disk's reader.
SectorReader* WizardStateAdapter::DiskReader() { return &wizard_.Disk().reader(); }
void WizardStateAdapter::OnWalkEnded() { wizard_.OnWalkEnded(); }
void WizardStateAdapter::OnFolderTreeShown() { wizard_.OnFolderTreeShown(); }
void WizardStateAdapter::EnableFolderTree() { wizard_.EnableFolderTree(); }
void WizardStateAdapter::FileListFilled() { wizard_.FileListFilled(); }
void WizardStateAdapter::AppendLog(const std::string& text) { wizard_.AppendLog(text); }

}  // namespace sm::wizard
