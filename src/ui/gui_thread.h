// gui_thread.h --- running a piece of work on the GUI thread and waiting for it, from any thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace sm::ui {

// Set when the program is closing: questions asked from then on are answered for the worker without waiting.
inline std::atomic<bool> guiShuttingDown{false};

// Runs `work` on the GUI thread and returns when it has run. Called on the GUI thread itself it runs at once
// (a blocking queued call to one's own thread would deadlock). Returns false when it did not run (shutting down).
inline bool RunOnGuiThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    work();
    return true;
  }
  if (guiShuttingDown) return false;
  return QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

}  // namespace sm::ui
