// bad_sector_dialog.cpp --- the four-button bad-sector question (dialog 181, 235 × 90 dialog units).
#include "ui/bad_sector_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/product.h"
#include "widgets/dialog_units.h"

namespace sm::ui {

BadSectorDialog::BadSectorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("dialog181");
  setWindowTitle("Bad Sector Encountered");
  setModal(true);
  // The size is fixed, given in dialog units converted to pixels.
  setFixedSize(widgets::DluSize(235, 90));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel("Encountered Bad Sector(s) while reading disk.", this);
  text->setAlignment(Qt::AlignCenter);
  // Stretch 1 gives the label all spare height, so the buttons stay in one row at the bottom.
  layout->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  struct Choice {
    const char* caption;
    const char* id;
    BadSectorAnswer answer;
  };
  // The ids become object names control1, control2, control1139 and control1140.
  const Choice choices[] = {{"Retry", "1", BadSectorAnswer::Retry},
                            {"Skip", "2", BadSectorAnswer::Skip},
                            {"Retry All", "1139", BadSectorAnswer::RetryAll},
                            {"Skip All", "1140", BadSectorAnswer::SkipAll}};
  for (const Choice& choice : choices) {
    auto* button = new QPushButton(choice.caption, this);
    button->setObjectName(QString("control") + choice.id);
    // Copied out of the loop variable, since each lambda runs long after the loop has ended.
    const BadSectorAnswer answer = choice.answer;
    connect(button, &QPushButton::clicked, this, [this, answer] {
      // Stored before accept() so that exec() in Ask returns with it already set.
      answer_ = answer;
      accept();
    });
    // Retry is the default button, so Enter answers Retry.
    if (choice.answer == BadSectorAnswer::Retry) button->setDefault(true);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
}

void BadSectorDialog::reject() {
  // Escape and the close box both arrive here, so they answer Skip.
  answer_ = BadSectorAnswer::Skip;
  QDialog::reject();
}

BadSectorAnswer BadSectorDialog::Ask() {
  // Reset before each showing, so an answer from an earlier call cannot carry over if the dialog
  // ends without a button.
  answer_ = BadSectorAnswer::Skip;
  exec();
  return answer_;
}

}  // namespace sm::ui
