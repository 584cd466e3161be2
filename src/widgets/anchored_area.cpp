// anchored_area.cpp --- the controls' rectangles at the area's present size.
#include "widgets/anchored_area.h"

#include <QResizeEvent>
#include <algorithm>

namespace sm::widgets {

AnchoredArea::AnchoredArea(QWidget* parent, QSize designed) : QWidget(parent), designed_(designed) {
  setMinimumSize(designed);
}

// Entries are keyed by widget, so placing a widget again overwrites its entry. It is positioned at
// once for the present size, not only at the next resize.
void AnchoredArea::Place(QWidget* widget, const QRect& rect, int anchors) {
  placements_[widget] = {widget, rect, anchors};
  widget->setGeometry(Mapped(rect, anchors));
}

// Only growth beyond the designed size counts; dx and dy are clamped at 0, so at the designed size
// every rectangle stays as given. Example: designed width 400, area 520, so dx is 120. A 100-wide
// control at x 300 with kMoveRight goes to x 420; with kGrowWidth it becomes 220 wide. Both flags
// together do both.
QRect AnchoredArea::Mapped(const QRect& rect, int anchors) const {
  const int dx = std::max(0, width() - designed_.width());
  const int dy = std::max(0, height() - designed_.height());
  QRect mapped = rect;
  if (anchors & kMoveRight) mapped.translate(dx, 0);
  if (anchors & kMoveDown) mapped.translate(0, dy);
  if (anchors & kGrowWidth) mapped.setWidth(rect.width() + dx);
  if (anchors & kGrowHeight) mapped.setHeight(rect.height() + dy);
  return mapped;
}

void AnchoredArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A placed widget that has since been deleted leaves a null QPointer; its entry is dropped here
  // instead of being positioned.
  for (auto it = placements_.begin(); it != placements_.end();) {
    if (!it->widget) {
      it = placements_.erase(it);
      continue;
    }
    it->widget->setGeometry(Mapped(it->rect, it->anchors));
    ++it;
  }
}

}  // namespace sm::widgets
