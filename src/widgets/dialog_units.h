// dialog_units.h --- dialog templates are laid out in dialog units; one unit is 1.5 × 1.625 pixels here.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace sm::widgets {

inline int DluX(int units) { return (units * 3 + 1) / 2; }
inline int DluY(int units) { return (units * 13 + 4) / 8; }
inline QSize DluSize(int width, int height) { return {DluX(width), DluY(height)}; }
inline QRect DluRect(int x, int y, int width, int height) {
  return {DluX(x), DluY(y), DluX(width), DluY(height)};
}

// Names a control by its resource id ("control1005"), places it at its template rectangle and returns it.
template <typename W>
W* PlaceControl(W* widget, int id, int x, int y, int width, int height) {
  if (id != 0) widget->setObjectName(QStringLiteral("control%1").arg(id));
  widget->setGeometry(DluRect(x, y, width, height));
  return widget;
}

}  // namespace sm::widgets
