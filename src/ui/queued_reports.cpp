// queued_reports.cpp --- each analysis and search report as a posted value or a delivery the worker waits for.
#include "ui/queued_reports.h"

#include "reports/activity_log.h"

namespace sm::ui {
namespace {

// Value slots: one status and one progress value; for the searches one position and one count of partitions.
enum ValueKind : int { kStatusValue, kProgressValue, kPositionValue, kFoundValue };

}  // namespace

QueuedAnalysisObserver::QueuedAnalysisObserver(WorkerRunner& runner, ext2::AnalysisObserver& wizard,
                                               WindowRedraw redraw)
    : wizard_(wizard), redraw_(std::move(redraw)), channel_(runner, [this] { redraw_(false); }) {}

void QueuedAnalysisObserver::Deliver(const std::function<void()>& call, bool full) {
  channel_.Deliver([&] {
    call();
    redraw_(full);
  });
}

void QueuedAnalysisObserver::ShowProgressDisplay() {
  Deliver([&] { wizard_.ShowProgressDisplay(); }, false);
}
void QueuedAnalysisObserver::SetStatus(const std::string& text) {
  channel_.Post({kStatusValue, 0}, [this, text] { wizard_.SetStatus(text); });
}
void QueuedAnalysisObserver::SetProgress(int percent) {
  channel_.Post({kProgressValue, 0}, [this, percent] { wizard_.SetProgress(percent); });
}
void QueuedAnalysisObserver::OnOpenFailed(const ext2::OpenOutcome& outcome) {
  Deliver([&] { wizard_.OnOpenFailed(outcome); }, false);
}
void QueuedAnalysisObserver::OnWalkEnded() {
  Deliver([&] { wizard_.OnWalkEnded(); }, false);
}
void QueuedAnalysisObserver::OnLostSearchLinked() {
  Deliver([&] { wizard_.OnLostSearchLinked(); }, false);
}
void QueuedAnalysisObserver::OnFolderTreeShown() {
  Deliver([&] { wizard_.OnFolderTreeShown(); }, false);
}
void QueuedAnalysisObserver::OnJournalFilesFound(const ext2::JournalFiles& files) {
  Deliver([&] { wizard_.OnJournalFilesFound(files); }, false);
}
// A step is a status and a progress value: posted in the status slot, so a later status replaces it unseen.
void QueuedAnalysisObserver::OnLostSearchStep(ext2::LostSearchStep step, int percent) {
  channel_.Post({kStatusValue, 0}, [this, step, percent] { wizard_.OnLostSearchStep(step, percent); });
}
void QueuedAnalysisObserver::OnAnalysisFinished() {
  Deliver([&] { wizard_.OnAnalysisFinished(); }, false);
}
// The worker has finished the folder tree when it says so; only then may the GUI read it.
void QueuedAnalysisObserver::EnableFolderTree() {
  Deliver([&] { wizard_.EnableFolderTree(); }, true);
}
void QueuedAnalysisObserver::FileListFilled() {
  Deliver([&] { wizard_.FileListFilled(); }, true);
}
// The log is a file of its own, written under its own lock.
void QueuedAnalysisObserver::AppendLog(const std::string& text) { reports::AppendToLog(text); }

QueuedSearchObserver::QueuedSearchObserver(WorkerRunner& runner, PartitionSearchObserver& wizard, WindowRedraw redraw)
    : wizard_(wizard), redraw_(std::move(redraw)), channel_(runner, [this] { redraw_(false); }) {}

void QueuedSearchObserver::Deliver(const std::function<void()>& call, bool full) {
  channel_.Deliver([&] {
    call();
    redraw_(full);
  });
}

TreeItemHandle QueuedSearchObserver::AddPartitionNode(const std::string& label) {
  TreeItemHandle item = kNoTreeItem;
  Deliver([&] { item = wizard_.AddPartitionNode(label); }, true);
  return item;
}
void QueuedSearchObserver::DeletePartitionNode(TreeItemHandle node) {
  Deliver([&] { wizard_.DeletePartitionNode(node); }, true);
}
void QueuedSearchObserver::OnPartitionsFound(uint32_t count) {
  channel_.Post({kFoundValue, 0}, [this, count] { wizard_.OnPartitionsFound(count); });
}
// The full list is said in the same slot as the count it replaces.
void QueuedSearchObserver::OnListFull() {
  channel_.Post({kFoundValue, 0}, [this] { wizard_.OnListFull(); });
}
void QueuedSearchObserver::OnSearchPosition(uint64_t sector, uint64_t total) {
  channel_.Post({kPositionValue, 0}, [this, sector, total] { wizard_.OnSearchPosition(sector, total); });
}
void QueuedSearchObserver::OnProgress(int percent) {
  channel_.Post({kProgressValue, 0}, [this, percent] { wizard_.OnProgress(percent); });
}
void QueuedSearchObserver::OnSearchEnded(const SearchOutcome& outcome) {
  Deliver([&] { wizard_.OnSearchEnded(outcome); }, true);
}

}  // namespace sm::ui
