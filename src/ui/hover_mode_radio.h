// hover_mode_radio.h --- HoverModeRadio: the mode radios of the first step.
#pragma once

#include <QRadioButton>

namespace sm::ui {

// A mode radio: a click changes nothing, moving the pointer over it selects its mode, Space activates it.
class HoverModeRadio : public QRadioButton {
  Q_OBJECT
 public:
  using QRadioButton::QRadioButton;
 signals:
  void Hovered();
  void KeyActivated();

 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override { emit Hovered(); }
  void enterEvent(QEnterEvent*) override { emit Hovered(); }
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace sm::ui
