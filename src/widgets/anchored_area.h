// anchored_area.h --- AnchoredArea: a client area whose controls keep their designed places at the designed size
// and follow the window's edges when it is resized.
#pragma once

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace sm::widgets {

// How a control follows the area's growth beyond the designed size. A control that grows takes all of it; one
// that moves keeps its size and its distance from the right or bottom edge.
enum Anchor : int {
  kAnchorTopLeft = 0,
  kGrowWidth = 1,
  kGrowHeight = 2,
  kMoveRight = 4,
  kMoveDown = 8,
};

class AnchoredArea : public QWidget {
 public:
  // `designed` is the size the controls' rectangles are given for; the area is never made smaller.
  AnchoredArea(QWidget* parent, QSize designed);

  // Places `widget` (a child of the area) at `rect` of the designed layout, following `anchors`. Placing it again
  // replaces its rectangle and anchors.
  void Place(QWidget* widget, const QRect& rect, int anchors);
  // Where `rect` of the designed layout lies at the area's present size.
  QRect Mapped(const QRect& rect, int anchors) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placement {
    QPointer<QWidget> widget;
    QRect rect;
    int anchors = 0;
  };
  QSize designed_;
  QHash<QWidget*, Placement> placements_;
};

}  // namespace sm::widgets
