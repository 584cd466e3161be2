// report_fixtures.h --- helpers of the reports tests: a scripted wizard for the state file, byte builders.
//
// Header-only because each test folder's binary is built from its *_test.cpp files alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/state_wizard.h"

namespace sm::reports::testing {

// A wizard over plain fields that records what a save or load made it do, in order.
class FakeStateWizard : public StateWizard {
 public:
  int Step() const override { return step; }
  RecoveryMode Mode() const override { return mode; }
  void SetMode(RecoveryMode m) override { mode = m; }
  uint16_t DiskNumber() const override { return diskNumber; }
  // Of the three setters only this one leaves an event, so an event list shows disk-number changes
  // but never a mode or partition change; those are checked through the fields.
  void SetDiskNumber(uint16_t n) override {
    diskNumber = n;
    events.push_back("SetDiskNumber " + std::to_string(n));
  }
  std::string DiskModel() const override { return diskModel; }
  uint64_t PartitionSectors() const override { return partitionSectors; }
  uint64_t PartitionStart() const override { return partitionStart; }
  void SetPartition(uint64_t sectors, uint64_t start) override {
    partitionSectors = sectors;
    partitionStart = start;
  }
  // Saving and opening both hand back the same chosenFile, and an empty optional reaches the
  // wizard as is, with no file name.
  std::optional<std::string> AskSaveStateFile() override {
    events.push_back("AskSaveStateFile");
    return chosenFile;
  }
  std::optional<std::string> AskOpenStateFile() override {
    events.push_back("AskOpenStateFile");
    return chosenFile;
  }
  // Emptying partitionNodes here means the list afterwards holds only the nodes added since the
  // last recreation.
  void RecreatePartitionTree() override {
    events.push_back("RecreatePartitionTree");
    partitionNodes.clear();
  }
  TreeItemHandle AddPartitionNode(const std::string& label) override {
    events.push_back("AddPartitionNode " + label);
    partitionNodes.push_back(label);
    // Handles count from 101: the first node gets 100 + 1 and the second 102, and they start over
    // at 101 after RecreatePartitionTree.
    return static_cast<TreeItemHandle>(100 + partitionNodes.size());
  }
  void ExpandPartitionTree() override { events.push_back("ExpandPartitionTree"); }
  void RecreateFolderTree() override { events.push_back("RecreateFolderTree"); }
  void OnRestoringPartitions() override { events.push_back("RestoringPartitions"); }
  void OnPartitionsRestored() override { events.push_back("PartitionsRestored"); }
  // Step moves by delta here, and by one more in OnFolderTreeShown, which logs only
  // "FolderTreeShown"; so step need not equal the sum of the logged ChangeStep deltas.
  void ChangeStep(int delta) override {
    step += delta;
    events.push_back("ChangeStep " + std::to_string(delta));
  }
  void OnWalkEnded() override { events.push_back("WalkEnded"); }
  void OnFolderTreeShown() override {
    step += 1;
    events.push_back("FolderTreeShown");
  }
  // Null unless a test sets reader, so code that reads sectors needs it set first.
  SectorReader* DiskReader() override { return reader; }
  void EnableFolderTree() override { events.push_back("EnableFolderTree"); }
  void FileListFilled() override { events.push_back("FileListFilled"); }

  // Fields are public so a test sets the wizard's answers before a save or load and reads what it
  // changed afterwards.
  int step = 0;
  RecoveryMode mode = RecoveryMode::Quick;
  uint16_t diskNumber = 0;
  SectorReader* reader = nullptr;
  std::string diskModel = "Disk image disk.img";
  uint64_t partitionSectors = 0;
  uint64_t partitionStart = 0;
  std::optional<std::string> chosenFile;
  std::vector<std::string> partitionNodes;
  // One entry per call, in call order; only SetDiskNumber, AddPartitionNode and ChangeStep append
  // their argument.
  std::vector<std::string> events;
};

// Little-endian bytes written by hand, independent of the encoder under test.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& U8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  // Low byte first: 0x01020304 becomes 04 03 02 01.
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Raw characters only, with no length and no terminating zero; a test that needs either adds it
  // itself.
  Bytes& Text(const std::string& text) {
    data.insert(data.end(), text.begin(), text.end());
    return *this;
  }
};

}  // namespace sm::reports::testing
