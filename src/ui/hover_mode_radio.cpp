// hover_mode_radio.cpp --- the clicks and keys a mode radio answers to.
#include "ui/hover_mode_radio.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace sm::ui {

// The button's own check handling is bypassed: the wizard decides the check marks and renders them.
void HoverModeRadio::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  if (pressed_ && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
}

void HoverModeRadio::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit Clicked();
}

void HoverModeRadio::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
      emit KeyActivated();
      return;
    case Qt::Key_Up:
    case Qt::Key_Left:
      emit ArrowPressed(-1);
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
      emit ArrowPressed(+1);
      return;
    default:
      QRadioButton::keyPressEvent(event);
  }
}

}  // namespace sm::ui
