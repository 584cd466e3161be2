// queued_reports.cpp --- each analysis and search report as a posted value or a delivery the worker waits for.
#include "ui/queued_reports.h"

#include "reports/activity_log.h"

namespace sm::ui {
namespace {

// Value slots: one status, and a progress value and a text per control.
enum ValueKind : int { kStatusValue, kProgressValue, kTextValue };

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
void QueuedAnalysisObserver::ShowPage(int page) {
  Deliver([&] { wizard_.ShowPage(page); }, false);
}
void QueuedAnalysisObserver::ChangeStep(int delta) {
  Deliver([&] { wizard_.ChangeStep(delta); }, false);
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
void QueuedSearchObserver::SetText(int control, const std::string& text) {
  channel_.Post({kTextValue, control}, [this, control, text] { wizard_.SetText(control, text); });
}
void QueuedSearchObserver::SetProgress(int control, int percent) {
  channel_.Post({kProgressValue, control}, [this, control, percent] { wizard_.SetProgress(control, percent); });
}
void QueuedSearchObserver::ShowPage(int page) {
  Deliver([&] { wizard_.ShowPage(page); }, true);
}
void QueuedSearchObserver::SetStep(int step) {
  Deliver([&] { wizard_.SetStep(step); }, false);
}

}  // namespace sm::ui
