// gui_prompter.h --- message boxes and the bad-sector question on the GUI thread, for any thread that asks.
#pragma once

#include <QWidget>

#include "disk/sector_reader.h"
#include "platform/message_box.h"

namespace sm::ui {

// Shows each message as an application-modal Qt message box on the GUI thread; a worker that asks waits for the
// answer. While the program closes, questions are answered No without being shown.
class GuiPrompter : public MessagePresenter, public BadSectorPrompt {
 public:
  explicit GuiPrompter(QWidget* parent) : parent_(parent) {}
  MessageResult Show(const MessageRequest& request) override;
  // The "Bad Sector Encountered" dialog; Skip while the program closes.
  BadSectorAnswer AskBadSector() override;

 private:
  QWidget* parent_;
};

}  // namespace sm::ui
