// state_wizard.h --- what saving and loading a recovery-state file asks of the wizard, as an interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "disk/sector_reader.h"
#include "ext2/analysis_observer.h"
#include "platform/tree_item.h"

namespace sm::reports {

// The wizard's recovery mode (0 while none is chosen).
enum class RecoveryMode : uint16_t { None = 0, Quick = 1, Advanced = 2, Raw = 3 };

// The GUI implements this over its recovery context, its dialogs and its trees; the command line and the tests
// implement it over plain fields. The page switch, the step change, the folder tree's enabling and the messages
// come from AnalysisObserver, so the restore after a load reports exactly as an analysis does.
class StateWizard : public ext2::AnalysisObserver {
 public:
  // The wizard step: 0 disk and mode, 1 partition, 2 folders and files.
  virtual int Step() const = 0;

  virtual RecoveryMode Mode() const = 0;
  virtual void SetMode(RecoveryMode mode) = 0;
  virtual uint16_t DiskNumber() const = 0;
  virtual void SetDiskNumber(uint16_t diskNumber) = 0;
  // The reader of the disk the wizard has chosen (nullptr when none can be read).
  virtual SectorReader* DiskReader() = 0;
  virtual std::string DiskModel() const = 0;
  virtual uint64_t PartitionSectors() const = 0;
  virtual uint64_t PartitionStart() const = 0;
  virtual void SetPartition(uint64_t sectors, uint64_t start) = 0;

  // The Save As dialog (filter "*.Sav", asks before overwriting, the folder must exist); nullopt on Cancel.
  virtual std::optional<std::string> AskSaveStateFile() = 0;
  // The Open dialog (filter "*.sav", multiple selection: the last file chosen); nullopt on Cancel.
  virtual std::optional<std::string> AskOpenStateFile() = 0;

  // Destroys the partition tree and creates a new one whose top item is "Disk " + DiskNumber().
  virtual void RecreatePartitionTree() = 0;
  // Inserts `label` as the last child of the partition tree's top item and returns the new item.
  virtual TreeItemHandle AddPartitionNode(const std::string& label) = 0;
  virtual void ExpandPartitionTree() = 0;
  // Destroys the folder tree and creates a new, hidden one.
  virtual void RecreateFolderTree() = 0;

  // A load on the first step is about to restore the saved partitions, and has restored them.
  virtual void OnRestoringPartitions() = 0;
  virtual void OnPartitionsRestored() = 0;
  // The wizard's step change.
  virtual void ChangeStep(int delta) = 0;
};

}  // namespace sm::reports
