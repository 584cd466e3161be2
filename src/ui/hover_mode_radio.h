// hover_mode_radio.h --- HoverModeRadio: the mode radios of the first step.
#pragma once

#include <QRadioButton>

namespace sm::ui {

// A mode radio: moving the pointer over it shows its balloon (and offers its mode while none is chosen); a
// click, Space, or an arrow key from a neighbour chooses it.
class HoverModeRadio : public QRadioButton {
  Q_OBJECT
 public:
  using QRadioButton::QRadioButton;
 signals:
  void Hovered();
  void KeyActivated();
  void Clicked();
  // Up or Left (-1), Down or Right (+1): the choice moves to the neighbouring radio.
  void ArrowPressed(int step);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent*) override { emit Hovered(); }
  void enterEvent(QEnterEvent*) override { emit Hovered(); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace sm::ui
