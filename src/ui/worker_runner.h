// worker_runner.h --- WorkerRunner: the one way the GUI runs long work (analyses, searches, copy-outs, raw scans)
// on threads of their own, with one handling of what a worker throws and one way of ending them all.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

class QDialog;

namespace sm::ui {

using WorkerId = uint64_t;
inline constexpr WorkerId kNoWorker = 0;

struct WorkerTask {
  // The work; runs on a thread of its own.
  std::function<void()> body;
  // Asks the work to end early (any thread; must not block). Called when the window closes.
  std::function<void()> requestStop;
  // Runs on the GUI thread once the work has ended, however it ended.
  std::function<void()> finished;
};

// Lives on the GUI thread. Whatever a worker throws ends there: running out of memory shows "Out Of Memory" and
// ends the program with 0 (its state can no longer be trusted); any other exception shows its text and ends only
// that work. Waiting for a worker always lets events through, because a worker may be waiting for an answer from
// the GUI thread.
class WorkerRunner : public QObject {
  Q_OBJECT
 public:
  WorkerRunner();
  // Ends every worker as ShutDownAndWait does.
  ~WorkerRunner() override;

  WorkerId Start(WorkerTask task);
  bool Running(WorkerId id) const { return workers_.count(id) != 0; }
  bool AnyRunning() const { return !workers_.empty(); }
  // Returns once worker `id` has ended and its `finished` has run, delivering events meanwhile.
  void Wait(WorkerId id);

  // From now on questions are answered for the workers without being shown, open ones are closed, and every
  // running worker is asked to stop. Returns at once.
  void RequestShutdown();
  // RequestShutdown, then waits for every worker with events flowing.
  void ShutDownAndWait();
  bool ShuttingDown() const { return shuttingDown_.load(); }

  // Runs `work` on the GUI thread and returns once it has run: at once when called there (a blocking queued call
  // to one's own thread would deadlock), otherwise queued behind the reports sent before it. False, without
  // running it, once the program is shutting down.
  bool RunOnGuiAndWait(const std::function<void()>& work);
  // A question dialog shown for a worker: it is closed unanswered (rejected) when shutdown is requested.
  void CloseOnShutdown(QDialog& question);

 signals:
  void ShutdownRequested();
  // The last running worker has ended.
  void AllEnded();

 private:
  void Ended(WorkerId id);

  struct Worker;
  std::map<WorkerId, Worker*> workers_;
  WorkerId nextId_ = 1;
  std::atomic<bool> shuttingDown_{false};
};

}  // namespace sm::ui
