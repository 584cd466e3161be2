// main_wizard_marks.cpp --- what the trees and the list mark: damaged folders and files after an analysis,
// partitions clipped at the disk's end, disks this user may not read; and the restart with administrator rights.
#include <cstdlib>

#include "disk/disk_store.h"
#include "ext2/inode.h"
#include "partition/partition_list.h"
#include "platform/disk_list.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "wizard/control_ids.h"
#include "wizard/main_wizard.h"
#include "wizard/partition_texts.h"
#include "wizard/wizard_messages.h"

namespace sm::wizard {

// --- damage met by an analysis -----------------------------------------------------------------------------------

void MainWizard::MarkDamagedFolders() {
  if (!folderTree_ || damageMarks_.empty()) return;
  folderTree_->marks.clear();
  if (damageMarks_.Marks(ext2::kRootInode))
    folderTree_->marks[folderTree_->topItem()] = damageMarks_.TipOf(ext2::kRootInode);
  for (const ext2::EntryNode& folder : workspace_.entries.FolderList())
    if (damageMarks_.Marks(folder.inode) && folderTree_->model().Contains(folder.treeItem))
      folderTree_->marks[folder.treeItem] = damageMarks_.TipOf(folder.inode);
}

void MainWizard::TellDamage() {
  if (damageTold_ || damageMarks_.empty()) return;
  damageTold_ = true;
  window_.SetText(kSecondStatusText, DamageStatusText(damageMarks_.total));
  ShowMessage({DamageFoundMessage(damageMarks_.total), kAppTitle, MessageIcon::Warning, MessageButtons::Ok, true});
}

// --- partitions that run past the end of the disk ------------------------------------------------------------------

void MainWizard::MarkClippedPartitions() {
  if (!partitionTree_ || !disk_) return;
  const PartitionList& partitions = disk_->partitions();
  for (uint32_t i = 0; i < partitions.partitionCount; ++i) {
    const PartitionInfo& partition = partitions.records[i];
    if (partition.clipped && partitionTree_->model().Contains(partition.treeNode))
      partitionTree_->marks[partition.treeNode] = "Damaged: " + ClippedText(partition);
  }
}

// --- disks this user may not read -------------------------------------------------------------------------------

bool MainWizard::AdministratorRestartOffered() const {
  return adminEnvironment_ && DecideAdminOffer(*adminEnvironment_) == AdminOffer::Offered;
}

void MainWizard::FindUnreadableDisksAndMark() {
  if (!adminEnvironment_) adminEnvironment_ = CurrentAdminEnvironment();
  unreadableDisks_ = FindUnreadableDisks(DiskList(), openErrorProbe_);
  if (unreadableDisks_.empty() || !diskTree_) return;
  // The listing leaves out the disks it could not open. The tree is built again in disk order with them in it,
  // so that the user sees every disk and why some cannot be chosen.
  std::vector<bool> listed(kMaxListedDisks, false);
  for (TreeItemHandle child : diskTree_->model().Children(diskTree_->topItem())) {
    const uint16_t number = DiskNumberOfLabel(diskTree_->Text(child));
    if (number < kMaxListedDisks) listed[number] = true;
  }
  for (const UnreadableDisk& disk : unreadableDisks_) listed[disk.number] = true;
  CreateDiskTree();
  for (size_t n = 0; n < kMaxListedDisks; ++n) {
    if (!listed[n]) continue;
    const TreeItemHandle item = AddDiskNode(DiskLabel(n));
    for (const UnreadableDisk& disk : unreadableDisks_)
      if (disk.number == n) diskTree_->marks[item] = UnreadableDiskNote(disk);
  }
  ExpandDiskTreeRoot();
}

const UnreadableDisk* MainWizard::UnreadableDiskOf(TreeItemHandle item) const {
  if (!diskTree_ || !diskTree_->marks.count(item)) return nullptr;
  const uint16_t number = DiskNumberOfLabel(diskTree_->Text(item));
  for (const UnreadableDisk& disk : unreadableDisks_)
    if (disk.number == number) return &disk;
  return nullptr;
}

void MainWizard::ShowUnreadableDisk(const UnreadableDisk& disk) {
  window_.mainList.Clear();
  const AdminOffer offer = DecideAdminOffer(adminEnvironment_.value_or(AdminEnvironment{}));
  for (const std::string& row : UnreadableDiskDetails(disk, offer))
    window_.mainList.rows.push_back({kDiskDetailImage, {row}, false});
  window_.mainList.marks[kUnreadableDiskStateRow] = UnreadableDiskNote(disk);
  // Nothing can be done with a disk that cannot be read: no mode, no Next.
  for (int radio : {kQuickRadio, kAdvancedRadio, kRawRadio}) {
    window_.Check(radio, false);
    window_.Disable(radio);
  }
  window_.Disable(kNextButton);
  context_.mode = RecoveryMode::None;
}

void MainWizard::TellUnreadableDisks() {
  if (unreadableDisksTold_ || unreadableDisks_.empty()) return;
  unreadableDisksTold_ = true;
  const AdminOffer offer = DecideAdminOffer(adminEnvironment_.value_or(AdminEnvironment{}));
  if (host_.AskAboutUnreadableDisks(UnreadableDisksMessage(unreadableDisks_, offer), offer == AdminOffer::Offered))
    RunAsAdministrator();
}

void MainWizard::RunAsAdministrator() {
  if (!adminEnvironment_) adminEnvironment_ = CurrentAdminEnvironment();
  const AdminOffer offer = DecideAdminOffer(*adminEnvironment_);
  if (offer != AdminOffer::Offered) {
    ShowMessage({AdminOfferRefusalText(offer), kAppTitle,
                 offer == AdminOffer::AlreadyRoot ? MessageIcon::Information : MessageIcon::Error, MessageButtons::Ok,
                 true});
    return;
  }
  // The new run starts afresh; what this one has analysed is not carried over, so it is offered only before a
  // disk has been worked on.
  if (context_.step > 0) {
    Fail("Go back to the first step (the disk list) to run Salvagemeister as administrator.");
    return;
  }
  // A disk list given to this run (--disk or SALVAGEMEISTER_DISKS) goes with the restart; without one the new run
  // lists the machine's disks itself.
  const char* given = std::getenv("SALVAGEMEISTER_DISKS");
  const std::vector<std::string> disks = given != nullptr && *given != '\0' ? DiskList() : std::vector<std::string>{};
  host_.AppendLog("\r\nRestarting with administrator rights through pkexec");
  host_.RestartElevated(AdminRestartCommand(*adminEnvironment_, disks));
}

void MainWizard::OnAdministratorRestartFailed(int status) {
  host_.AppendLog("\r\nRestart with administrator rights failed: status " + std::to_string(status));
  ShowMessage({AdminRestartFailedText(status), kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
}

}  // namespace sm::wizard
