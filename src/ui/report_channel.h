// report_channel.h --- ReportChannel: a worker's reports carried to the GUI thread in order, progress throttled.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/worker_runner.h"

namespace sm::ui {

// Status texts and progress values can come thousands of times a second; the window needs a few a second. A value
// report names its slot: only the latest of each slot is kept, and the kept ones are delivered together at most
// every 50 ms, without the worker ever waiting for them. Every other report is delivered after the values posted
// before it, so what the user finally sees is the same as if each had been shown.
//
// Created on the GUI thread; Post, Send and Deliver may be called from any thread. Deliveries still queued when
// the channel goes are dropped.
class ReportChannel {
 public:
  using Slot = std::pair<int, int>;  // (kind of value, control)
  static constexpr std::chrono::milliseconds kInterval{50};

  // `afterValues` runs on the GUI thread after each batch of values (a redraw, say).
  ReportChannel(WorkerRunner& runner, std::function<void()> afterValues = {});

  // The latest value of `slot`: `apply` runs on the GUI thread unless a later Post of the slot replaces it first.
  void Post(Slot slot, std::function<void()> apply);
  // Runs `call` on the GUI thread after the values posted so far, without waiting for it.
  void Send(std::function<void()> call);
  // The same, but returns once `call` has run: for reports that hand the worker's data over to the GUI or return
  // something. False, without running it, once the program is shutting down.
  bool Deliver(const std::function<void()>& call);

 private:
  using Batch = std::vector<std::function<void()>>;
  Batch TakePending();
  void Apply(const Batch& batch);
  void DeliverWhenDue();

  WorkerRunner& runner_;
  std::function<void()> afterValues_;
  QObject context_;  // queued deliveries die with it
  std::mutex mutex_;
  std::map<Slot, std::function<void()>> pending_;
  bool scheduled_ = false;
  std::chrono::steady_clock::time_point lastDelivered_{};  // GUI thread only
};

}  // namespace sm::ui
