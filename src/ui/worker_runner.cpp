// worker_runner.cpp --- worker threads, what they throw, and waiting for them with events flowing.
#include "ui/worker_runner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>
#include <exception>
#include <new>

#include "platform/message_box.h"
#include "platform/product.h"

namespace sm::ui {
namespace {

// Showing the message may itself fail for want of memory; the program ends all the same.
void EndProgramOutOfMemory() {
  try {
    ShowError("Out Of Memory", kAppTitle);
  } catch (...) {
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void RunGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    EndProgramOutOfMemory();
  } catch (const std::exception& e) {
    try {
      ShowError(e.what(), kAppTitle);
    } catch (const std::bad_alloc&) {
      EndProgramOutOfMemory();
    } catch (...) {
    }
  } catch (...) {
    // Nothing to tell the user; the work ends and the program goes on, as for any other failed work.
  }
}

}  // namespace

struct WorkerRunner::Worker {
  QThread* thread = nullptr;
  std::function<void()> requestStop;
  std::function<void()> finished;
};

WorkerRunner::WorkerRunner() = default;

WorkerRunner::~WorkerRunner() { ShutDownAndWait(); }

WorkerId WorkerRunner::Start(WorkerTask task) {
  const WorkerId id = nextId_++;
  auto* running = new Worker{nullptr, std::move(task.requestStop), std::move(task.finished)};
  running->thread = QThread::create([body = std::move(task.body)] { RunGuarded(body); });
  workers_[id] = running;
  // Queued to this object: the worker's end is handled on the GUI thread, after every report it sent before.
  connect(
      running->thread, &QThread::finished, this, [this, id] { Ended(id); }, Qt::QueuedConnection);
  running->thread->start();
  return id;
}

void WorkerRunner::Ended(WorkerId id) {
  auto it = workers_.find(id);
  if (it == workers_.end()) return;
  Worker* running = it->second;
  workers_.erase(it);
  running->thread->wait();  // it has emitted its last signal; only the thread's own exit is left
  delete running->thread;
  if (running->finished) running->finished();
  delete running;
  if (workers_.empty()) emit AllEnded();
}

void WorkerRunner::Wait(WorkerId id) {
  // WaitForMoreEvents sleeps until something arrives; the worker's end is itself an event.
  while (Running(id)) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void WorkerRunner::RequestShutdown() {
  shuttingDown_ = true;
  emit ShutdownRequested();
  for (const auto& [id, running] : workers_)
    if (running->requestStop) running->requestStop();
}

void WorkerRunner::ShutDownAndWait() {
  if (workers_.empty()) return;
  RequestShutdown();
  while (!workers_.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool WorkerRunner::RunOnGuiAndWait(const std::function<void()>& work) {
  if (QThread::currentThread() == thread()) {
    work();
    return true;
  }
  if (shuttingDown_) return false;
  return QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void WorkerRunner::CloseOnShutdown(QDialog& question) {
  connect(this, &WorkerRunner::ShutdownRequested, &question, &QDialog::reject);
}

}  // namespace sm::ui
