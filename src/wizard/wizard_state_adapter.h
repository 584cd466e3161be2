// wizard_state_adapter.h --- the wizard as the recovery-state file's save and load see it.
#pragma once

#include "reports/state_wizard.h"

namespace sm::wizard {

class MainWizard;

// Maps the state file's questions and changes onto the wizard's context, trees and pages. The reports a load
// makes (pages, step, the folder tree, the list) go to the wizard as an analysis' reports do.
class WizardStateAdapter : public reports::StateWizard {
 public:
  explicit WizardStateAdapter(MainWizard& wizard) : wizard_(wizard) {}

  int Step() const override;
  reports::RecoveryMode Mode() const override;
  void SetMode(reports::RecoveryMode mode) override;
  uint16_t DiskNumber() const override;
  void SetDiskNumber(uint16_t diskNumber) override;
  std::string DiskModel() const override;
  uint64_t PartitionSectors() const override;
  uint64_t PartitionStart() const override;
  void SetPartition(uint64_t sectors, uint64_t start) override;
  std::optional<std::string> AskSaveStateFile() override;
  std::optional<std::string> AskOpenStateFile() override;
  void RecreatePartitionTree() override;
  TreeItemHandle AddPartitionNode(const std::string& label) override;
  void ExpandPartitionTree() override;
  void RecreateFolderTree() override;

  void ShowProgressDisplay() override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void OnRestoringPartitions() override;
  void OnPartitionsRestored() override;
  void ChangeStep(int delta) override;
  SectorReader* DiskReader() override;
  void OnWalkEnded() override;
  void OnFolderTreeShown() override;
  void EnableFolderTree() override;
  void FileListFilled() override;
  void AppendLog(const std::string& text) override;

 private:
  MainWizard& wizard_;
};

}  // namespace sm::wizard
