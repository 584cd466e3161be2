// report_channel.cpp --- posting, throttling and handing over a worker's reports.
#include "ui/report_channel.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace sm::ui {

ReportChannel::ReportChannel(WorkerRunner& runner, std::function<void()> afterValues)
    : runner_(runner), afterValues_(std::move(afterValues)) {}

// Takes every pending value in slot order, which is the map's key order and not the order of
// posting. Clearing scheduled_ under the same lock makes the next Post schedule a fresh delivery.
ReportChannel::Batch ReportChannel::TakePending() {
  std::lock_guard<std::mutex> lock(mutex_);
  Batch batch;
  batch.reserve(pending_.size());
  for (auto& [slot, apply] : pending_) batch.push_back(std::move(apply));
  pending_.clear();
  scheduled_ = false;
  return batch;
}

void ReportChannel::Apply(const Batch& batch) {
  if (batch.empty()) return;
  // Stamped only for a non-empty batch, so an empty take never delays the next throttled delivery.
  lastDelivered_ = std::chrono::steady_clock::now();
  for (const auto& apply : batch) apply();
  if (afterValues_) afterValues_();
}

void ReportChannel::Post(Slot slot, std::function<void()> apply) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_[slot] = std::move(apply);
    // While a delivery is scheduled, a later Post only replaces its slot's value, and that
    // delivery takes it along.
    if (scheduled_) return;
    scheduled_ = true;
  }
  QMetaObject::invokeMethod(
      &context_, [this] { DeliverWhenDue(); }, Qt::QueuedConnection);
}

void ReportChannel::DeliverWhenDue() {
  const auto due = lastDelivered_ + kInterval;
  const auto now = std::chrono::steady_clock::now();
  if (now < due) {
    // duration_cast truncates, so 1 ms is added: with 12.6 ms left the timer waits 13 ms instead
    // of firing just before the interval is up.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1);
    QTimer::singleShot(wait, &context_, [this] { Apply(TakePending()); });
    return;
  }
  Apply(TakePending());
}

void ReportChannel::Send(std::function<void()> call) {
  // The values posted so far travel with the call, so that none posted after it is shown before it.
  QMetaObject::invokeMethod(
      &context_,
      [this, batch = TakePending(), call = std::move(call)] {
        Apply(batch);
        call();
      },
      Qt::QueuedConnection);
}

bool ReportChannel::Deliver(const std::function<void()>& call) {
  // Taken on the calling thread before waiting, so the values posted before this call are applied
  // first, even while a throttled delivery is still pending.
  Batch batch = TakePending();
  return runner_.RunOnGuiAndWait([&] {
    Apply(batch);
    call();
  });
}

}  // namespace sm::ui
