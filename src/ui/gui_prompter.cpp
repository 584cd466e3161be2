// gui_prompter.cpp --- Qt message boxes for the engine's messages and questions.
#include "ui/gui_prompter.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "ui/bad_sector_dialog.h"

namespace sm::ui {
namespace {

// A message box is as wide as its text, and window managers cut a longer title ("Salvag… Linux"): the box is
// widened until its title fits beside the title bar's buttons.
void WidenForTitle(QMessageBox& box) {
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

MessageResult GuiPrompter::Show(const MessageRequest& request) {
  const MessageResult unanswered = request.buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
  MessageResult result = unanswered;
  workers_.RunOnGuiAndWait([&] {
    if (workers_.ShuttingDown()) return;
    QMessageBox box(parent_);
    workers_.CloseOnShutdown(box);
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    box.setWindowModality(Qt::ApplicationModal);
    switch (request.icon) {
      case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
      case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
      case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
      case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
      default:
        break;
    }
    if (request.buttons == MessageButtons::YesNo) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      WidenForTitle(box);  // last: setting the icon or the buttons lays the box out anew
      result = box.exec() == QMessageBox::Yes && !workers_.ShuttingDown() ? MessageResult::Yes : MessageResult::No;
    } else {
      box.setStandardButtons(QMessageBox::Ok);
      WidenForTitle(box);
      box.exec();
      result = MessageResult::Ok;
    }
  });
  return result;
}

BadSectorAnswer GuiPrompter::AskBadSector() {
  BadSectorAnswer answer = BadSectorAnswer::Skip;
  workers_.RunOnGuiAndWait([&] {
    if (workers_.ShuttingDown()) return;
    BadSectorDialog dialog(nullptr);
    workers_.CloseOnShutdown(dialog);
    answer = dialog.Ask();
  });
  return answer;
}

}  // namespace sm::ui
