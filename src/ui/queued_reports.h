// queued_reports.h --- the analysis and search workers' reports, delivered to the wizard on the GUI thread.
#pragma once

#include <functional>
#include <string>

#include "ext2/analysis_observer.h"
#include "partition/partition_search.h"
#include "ui/report_channel.h"

namespace sm::ui {

// What the window redraws after a report: everything (`full`) or only the controls, which is cheap enough for
// every batch of progress values.
using WindowRedraw = std::function<void(bool full)>;

// Status and progress are posted (the worker never waits for them). Page and step changes, the finished tree and
// the filled list wait until the wizard has taken them: until then the worker must not touch what it hands over.
class QueuedAnalysisObserver : public ext2::AnalysisObserver {
 public:
  QueuedAnalysisObserver(WorkerRunner& runner, ext2::AnalysisObserver& wizard, WindowRedraw redraw);
  void ShowProgressDisplay() override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void OnOpenFailed(const ext2::OpenOutcome& outcome) override;
  void OnWalkEnded() override;
  void OnLostSearchLinked() override;
  void OnFolderTreeShown() override;
  void OnAnalysisFinished() override;
  void EnableFolderTree() override;
  void FileListFilled() override;
  void AppendLog(const std::string& text) override;
  void OnJournalFilesFound(const ext2::JournalFiles& files) override;
  void OnLostSearchStep(ext2::LostSearchStep step, int percent) override;

 private:
  void Deliver(const std::function<void()>& call, bool full);
  ext2::AnalysisObserver& wizard_;
  WindowRedraw redraw_;
  ReportChannel channel_;
};

// The same for the partition searches. A new node's handle is the wizard's answer, so adding one waits for it.
class QueuedSearchObserver : public PartitionSearchObserver {
 public:
  QueuedSearchObserver(WorkerRunner& runner, PartitionSearchObserver& wizard, WindowRedraw redraw);
  TreeItemHandle AddPartitionNode(const std::string& label) override;
  void DeletePartitionNode(TreeItemHandle node) override;
  void OnPartitionsFound(uint32_t count) override;
  void OnListFull() override;
  void OnSearchPosition(uint64_t sector, uint64_t total) override;
  void OnProgress(int percent) override;
  void OnSearchEnded(const SearchOutcome& outcome) override;

 private:
  void Deliver(const std::function<void()>& call, bool full);
  PartitionSearchObserver& wizard_;
  WindowRedraw redraw_;
  ReportChannel channel_;
};

}  // namespace sm::ui
