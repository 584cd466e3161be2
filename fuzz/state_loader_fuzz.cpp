// state_loader_fuzz.cpp --- libFuzzer target: any bytes as a recovery-state file, loaded on steps 0 and 1.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ext2/ext2_workspace.h"
#include "partition/partition_list.h"
#include "reports/recovery_state.h"

namespace {

// A wizard that accepts everything and shows nothing.
class QuietWizard : public sm::reports::StateWizard {
 public:
  explicit QuietWizard(int step) : step_(step) {}
  int Step() const override { return step_; }
  sm::reports::RecoveryMode Mode() const override { return mode_; }
  void SetMode(sm::reports::RecoveryMode mode) override { mode_ = mode; }
  uint16_t DiskNumber() const override { return disk_; }
  void SetDiskNumber(uint16_t disk) override { disk_ = disk; }
  std::string DiskModel() const override { return {}; }
  uint64_t PartitionSectors() const override { return 0; }
  uint64_t PartitionStart() const override { return 0; }
  void SetPartition(uint64_t, uint64_t) override {}
  std::optional<std::string> AskSaveStateFile() override { return std::nullopt; }
  std::optional<std::string> AskOpenStateFile() override { return std::nullopt; }
  void RecreatePartitionTree() override {}
  sm::TreeItemHandle AddPartitionNode(const std::string&) override { return ++nodes_; }
  void ExpandPartitionTree() override {}
  void RecreateFolderTree() override {}
  // No disk: the saved entries are restored without being checked against one.
  sm::SectorReader* DiskReader() override { return nullptr; }
  void OnRestoringPartitions() override {}
  void OnPartitionsRestored() override {}
  void ChangeStep(int delta) override { step_ += delta; }

 private:
  int step_;
  sm::reports::RecoveryMode mode_ = sm::reports::RecoveryMode::Quick;
  uint16_t disk_ = 0;
  sm::TreeItemHandle nodes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (int step : {0, 1}) {
    QuietWizard wizard(step);
    sm::PartitionList partitions;
    sm::ext2::Ext2Workspace workspace;
    sm::reports::LoadRecoveryStateBytes(bytes, wizard, partitions, workspace);
    // What loaded must save again: the encoder walks everything the loader built.
    if (step == 1 && wizard.Step() == 2) {
      sm::reports::StateContext context;
      sm::reports::EncodeRecoveryState(context, partitions, workspace.volume, workspace.entries);
    }
  }
  return 0;
}
