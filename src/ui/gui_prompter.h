// gui_prompter.h --- message boxes and the bad-sector question on the GUI thread, for any thread that asks.
#pragma once

#include <QWidget>

#include "disk/sector_reader.h"
#include "platform/message_box.h"
#include "ui/worker_runner.h"

namespace sm::ui {

// Shows each message as an application-modal Qt message box on the GUI thread; a worker that asks waits for the
// answer. Once the window's workers are being shut down, questions are answered No (Skip for a bad sector)
// without being shown, and one that is open is closed with that answer.
class GuiPrompter : public MessagePresenter, public BadSectorPrompt {
 public:
  GuiPrompter(QWidget* parent, WorkerRunner& workers) : parent_(parent), workers_(workers) {}
  MessageResult Show(const MessageRequest& request) override;
  // The "Bad Sector Encountered" dialog.
  BadSectorAnswer AskBadSector() override;

 private:
  QWidget* parent_;
  WorkerRunner& workers_;
};

}  // namespace sm::ui
