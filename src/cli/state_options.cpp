// state_options.cpp --- --state FILE and --save-state FILE: a saved analysis instead of a new one, and saving one.
#include "cli/state_options.h"

#include <optional>

#include "cli/analysis_session.h"
#include "ext2/lost_search.h"
#include "partition/partition_list.h"
#include "platform/disk_device.h"
#include "platform/disk_list.h"
#include "reports/recovery_state.h"
#include "wizard/state_commands.h"

namespace sm::cli {
namespace {

// The wizard's part in a load or a save, over the command's own disk: the disk number a file names belongs to
// the machine it was saved on, so the command's --disk / --disk-number stays in force. Messages become the
// command's failure.
class CliStateWizard : public reports::StateWizard {
 public:
  // step_ starts at 0 and changes only through ChangeStep. The mode and partition the loader sets
  // are kept in context_, so after a load they can be read back for --save-state.
  CliStateWizard(uint16_t diskNumber, SectorReader* reader, reports::StateContext context)
      : disk_(diskNumber), reader_(reader), context_(std::move(context)) {}
  int Step() const override { return step_; }
  reports::RecoveryMode Mode() const override { return static_cast<reports::RecoveryMode>(context_.mode); }
  void SetMode(reports::RecoveryMode mode) override { context_.mode = static_cast<uint16_t>(mode); }
  uint16_t DiskNumber() const override { return disk_; }
  void SetDiskNumber(uint16_t) override {}
  SectorReader* DiskReader() override { return reader_; }
  void OnRestoringPartitions() override {}
  void OnPartitionsRestored() override {}
  std::string DiskModel() const override { return context_.diskModel; }
  uint64_t PartitionSectors() const override { return context_.partitionSectors; }
  uint64_t PartitionStart() const override { return context_.partitionStart; }
  void SetPartition(uint64_t sectors, uint64_t start) override {
    context_.partitionSectors = sectors;
    context_.partitionStart = start;
  }
  // The file path always comes from the command line, so neither question is ever asked.
  std::optional<std::string> AskSaveStateFile() override { return std::nullopt; }
  std::optional<std::string> AskOpenStateFile() override { return std::nullopt; }
  // The tree hooks do nothing; AddPartitionNode returns kNoTreeItem because there is no tree to
  // add to.
  void RecreatePartitionTree() override {}
  TreeItemHandle AddPartitionNode(const std::string&) override { return kNoTreeItem; }
  void ExpandPartitionTree() override {}
  void RecreateFolderTree() override {}
  void ChangeStep(int delta) override { step_ += delta; }

  const reports::StateContext& context() const { return context_; }

 private:
  int step_ = 0;
  uint16_t disk_;
  SectorReader* reader_;
  reports::StateContext context_;
};

// The chosen partition and mode of a state loaded with --state, for --save-state.
std::optional<reports::StateContext>& LoadedContext() {
  // Shared by every call in the process. Only LoadStateOption sets it, so SaveStateOption in the
  // same run reuses the loaded partition and mode.
  static std::optional<reports::StateContext> context;
  return context;
}

}  // namespace

std::unique_ptr<ext2::Ext2Workspace> LoadStateOption(const CommandContext& context, const std::string& command,
                                                     bool readsDisk,
                                                     const std::function<void(ext2::Ext2Workspace&)>& prepare) {
  const auto path = context.options.Value("state");
  if (!path) return nullptr;
  // --state and --partition exclude each other: the file already names the partition.
  if (context.options.Has("partition")) throw UsageError{command + ": --state replaces --partition; give one"};
  const bool lost = context.options.Has("lost");
  // Checked first for its clearer messages about a missing or unreadable disk; --lost reads the
  // disk just as reading file contents does.
  if (readsDisk || lost) RequireReadableDisk(context.global.diskNumber);

  auto workspace = std::make_unique<ext2::Ext2Workspace>();
  // Runs before the restore, so the workspace is set up as AnalysePartition would set it up.
  if (prepare) prepare(*workspace);
  DiskContext& disk = context.Disk();
  CliStateWizard wizard(static_cast<uint16_t>(context.global.diskNumber), &disk.reader(), {});
  // The same file is loaded twice with the same wizard and workspace. The first call must report
  // PartitionsRestored and the second EntriesRestored. Any other outcome throws, with the wizard's
  // message where there is one and a generic text otherwise.
  for (auto expected : {reports::LoadOutcome::PartitionsRestored, reports::LoadOutcome::EntriesRestored}) {
    const reports::LoadOutcome outcome = reports::LoadRecoveryStateFile(*path, wizard, disk.partitions(), *workspace);
    if (outcome != expected) {
      const auto message = wizard::LoadOutcomeMessage(outcome);
      throw CommandError{(message ? message->text : std::string("the state file could not be restored")) + ": " +
                         *path};
    }
  }
  // Recorded only after both stages succeed, so a failed load leaves any earlier context as it
  // was.
  LoadedContext() = wizard.context();
  if (lost) {
    CliAnalysisProgress progress(context.global.quiet);
    // The search runs on the restored workspace and stops early when the disk's stop flag is set;
    // Finish clears the progress line before normal output.
    ext2::RunLostDataSearch(*workspace, disk.stop(), progress);
    progress.Finish();
  }
  return workspace;
}

void SaveStateOption(const CommandContext& context, const ext2::Ext2Workspace& workspace) {
  const auto path = context.options.Value("save-state");
  if (!path) return;
  DiskContext& disk = context.Disk();
  const PartitionList& partitionList = disk.partitions();
  reports::StateContext saved;
  // A context loaded with --state wins. Otherwise the analysed partition is saved in Quick mode
  // with its start and sector count. With neither, there is nothing to save and it throws.
  if (LoadedContext()) {
    saved = *LoadedContext();
  } else {
    if (!context.chosenPartition) throw CommandError{"no partition was analysed to save"};
    saved.mode = static_cast<uint16_t>(reports::RecoveryMode::Quick);
    saved.partitionSectors = context.chosenPartition->sectorCount;
    saved.partitionStart = context.chosenPartition->startSector;
  }
  // Disk number and model always come from the command's current disk, replacing any loaded
  // values.
  saved.diskNumber = static_cast<uint16_t>(context.global.diskNumber);
  saved.diskModel = QueryDiskIdentity(DiskPath(context.global.diskNumber)).model;
  CliStateWizard wizard(saved.diskNumber, &disk.reader(), saved);
  // The save fills in why a target was refused, and that reason chooses the message.
  WriteTargetRefusal refusal = WriteTargetRefusal::None;
  const reports::SaveOutcome outcome =
      reports::SaveRecoveryStateFile(*path, wizard, partitionList, workspace, &refusal);
  // Every outcome but Saved fails the command, with the path appended to the message.
  if (outcome != reports::SaveOutcome::Saved) {
    const auto message = wizard::SaveOutcomeMessage(outcome, refusal);
    throw CommandError{(message ? message->text : std::string("the state file was not saved")) + ": " + *path};
  }
}

}  // namespace sm::cli
