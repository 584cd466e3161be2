// marked_item.h --- how a tree item or a list row that stands for something damaged or unreadable looks: its own
// picture with a warning badge, dark red text, and a tooltip that says what is wrong.
#pragma once

#include <QPixmap>
#include <QString>
#include <QTreeWidgetItem>

namespace sm::ui {

// `picture` with a red warning badge in its lower right corner (a badge alone for a null picture).
QPixmap MarkedPicture(const QPixmap& picture);

// Marks column 0..columns-1 of `item` with `note` (badge on column 0's picture, red text, tooltip), or unmarks it
// when `note` is empty, restoring `picture` and the view's text colour.
void ApplyMark(QTreeWidgetItem* item, int columns, const QPixmap& picture, const QString& note);

}  // namespace sm::ui
