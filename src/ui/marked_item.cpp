// marked_item.cpp --- the warning badge and the colours of marked items.
#include "ui/marked_item.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <algorithm>

namespace sm::ui {

QPixmap MarkedPicture(const QPixmap& picture) {
  const QSize size = picture.isNull() ? QSize(16, 16) : picture.size();
  QPixmap marked(size);
  marked.fill(Qt::transparent);
  QPainter painter(&marked);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!picture.isNull()) painter.drawPixmap(0, 0, picture);
  // A red disc with a white bar and dot: the usual sign for "something is wrong here", readable at 16 pixels.
  const int d = std::max(9, size.width() * 5 / 8);
  const QRectF disc(size.width() - d, size.height() - d, d, d);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(QColor(0xc0, 0x10, 0x10));
  painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const double cx = disc.center().x(), w = std::max(1.5, d / 6.0);
  painter.drawRect(QRectF(cx - w / 2, disc.top() + d * 0.2, w, d * 0.38));
  painter.drawEllipse(QPointF(cx, disc.top() + d * 0.75), w * 0.6, w * 0.6);
  return marked;
}

void ApplyMark(QTreeWidgetItem* item, int columns, const QPixmap& picture, const QString& note) {
  const bool marked = !note.isEmpty();
  if (marked || !picture.isNull()) item->setIcon(0, QIcon(marked ? MarkedPicture(picture) : picture));
  for (int c = 0; c < columns; ++c) {
    if (marked) {
      item->setForeground(c, QBrush(QColor(0xa0, 0x00, 0x00)));
      item->setToolTip(c, note);
    } else {
      item->setData(c, Qt::ForegroundRole, QVariant());
      item->setToolTip(c, QString());
    }
  }
}

}  // namespace sm::ui
