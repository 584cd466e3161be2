// hover_mode_radio.cpp --- the keys a mode radio answers to.
#include "ui/hover_mode_radio.h"

#include <QKeyEvent>

namespace sm::ui {

void HoverModeRadio::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
    emit KeyActivated();
    return;
  }
  QRadioButton::keyPressEvent(event);
}

}  // namespace sm::ui
