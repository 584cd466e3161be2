// wizard_tree_widget.cpp --- incremental rendering of a tree model and hit-testing of clicks.
#include "ui/wizard_tree_widget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "ui/marked_item.h"
#include "widgets/art.h"

namespace sm::ui {

namespace {
constexpr int kHandleRole = Qt::UserRole + 1;
}

WizardTreeWidget::WizardTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setUniformRowHeights(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setObjectName("tree100");
  // The focus is shown by the frame as well as by the current item, so a keyboard user sees where keys go.
  setStyleSheet(kFocusFrameStyle);
}

namespace {

QIcon ItemIcon(wizard::TreeKind kind, bool top) {
  using widgets::TreeIconKind;
  switch (kind) {
    case wizard::TreeKind::Disks:
      return widgets::TreeIcon(top ? TreeIconKind::Computer : TreeIconKind::Disk);
    case wizard::TreeKind::Partitions:
      return widgets::TreeIcon(top ? TreeIconKind::Disk : TreeIconKind::Partition);
    case wizard::TreeKind::Folders:
      return widgets::TreeIcon(top ? TreeIconKind::Partition : TreeIconKind::Folder);
    case wizard::TreeKind::Other:
      break;
  }
  return widgets::TreeIcon(top ? TreeIconKind::Computer : TreeIconKind::Folder);
}

}  // namespace

QTreeWidgetItem* WizardTreeWidget::ItemOf(TreeItemHandle handle) const {
  auto it = items_.find(handle);
  return it == items_.end() ? nullptr : it->second;
}

TreeItemHandle WizardTreeWidget::HandleOf(QTreeWidgetItem* item) const {
  return item ? item->data(0, kHandleRole).toUInt() : kNoTreeItem;
}

static Qt::CheckState QtCheck(wizard::CheckState state) {
  switch (state) {
    case wizard::CheckState::Checked: return Qt::Checked;
    case wizard::CheckState::Partly: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
  }
}

void WizardTreeWidget::Sync(wizard::WizardTreeView* view) {
  if (view != view_ || !view || view->topItem() != renderedTop_) {
    clear();
    items_.clear();
    view_ = view;
    renderedTop_ = kNoTreeItem;
    lastRendered_ = kNoTreeItem;
    renderedSelected_ = kNoTreeItem;
  }
  if (!view_) {
    hide();
    return;
  }
  auto& model = view_->model();
  const TreeItemHandle top = model.topItem();
  if (renderedTop_ == kNoTreeItem && model.Contains(top)) {
    auto* item = new QTreeWidgetItem(this, QStringList(QString::fromStdString(model.Text(top))));
    item->setIcon(0, ItemIcon(view_->kind(), true));
    item->setData(0, kHandleRole, top);
    items_[top] = item;
    renderedTop_ = lastRendered_ = top;
  }
  // Handles grow with every insertion and parents come before their children, so the new items are exactly the
  // handles after the last one rendered.
  for (TreeItemHandle h = lastRendered_ + 1; model.Contains(h); ++h) {
    QTreeWidgetItem* parent = ItemOf(model.Parent(h));
    if (!parent) continue;
    auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(model.Text(h))));
    item->setIcon(0, ItemIcon(view_->kind(), false));
    item->setData(0, kHandleRole, h);
    items_[h] = item;
    lastRendered_ = h;
  }
  for (auto& [handle, item] : items_) {
    // Marks may come after the item was drawn (a folder found damaged once the walk has ended).
    auto mark = view_->marks.find(handle);
    const QString note = mark == view_->marks.end() ? QString() : QString::fromStdString(mark->second);
    if (item->toolTip(0) != note) {
      const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
      ApplyMark(item, 1, ItemIcon(view_->kind(), handle == top).pixmap(side, side), note);
    }
    const auto state = model.GetCheckState(handle);
    if (state != wizard::CheckState::None) {
      if (item->data(0, Qt::CheckStateRole).isNull() || item->checkState(0) != QtCheck(state))
        item->setCheckState(0, QtCheck(state));
    }
    if (model.IsExpanded(handle) && !item->isExpanded()) item->setExpanded(true);
  }
  if (QTreeWidgetItem* selected = ItemOf(view_->selected); selected && currentItem() != selected) {
    setCurrentItem(selected);
  } else if (!selected && renderedSelected_ != kNoTreeItem) {
    // The choice was undone (Back): no item may look chosen either. Only then, so that a keyboard user can still
    // move through items that choose nothing (the top item) on the way to one that does.
    setCurrentItem(nullptr);
    clearSelection();
  }
  renderedSelected_ = view_->selected;
  setVisible(view_->shown);
  setEnabled(view_->enabled);
}

void WizardTreeWidget::keyPressEvent(QKeyEvent* event) {
  QTreeWidgetItem* current = currentItem();
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && event->modifiers() == Qt::NoModifier) {
    // The view's own Space would toggle this one item alone, without its folder's files, children or ancestors.
    if (current && !current->data(0, Qt::CheckStateRole).isNull()) {
      emit TreeClicked(HandleOf(current), wizard::kHitOnStateIcon);
      return;
    }
  }
  QTreeWidget::keyPressEvent(event);
  QTreeWidgetItem* now = currentItem();
  if (now && now != current) emit TreeClicked(HandleOf(now), wizard::kHitOnLabel);
}

void WizardTreeWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(pos);
  int flags = wizard::kHitNowhere;
  if (item) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    const QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const bool hasCheck = !item->data(0, Qt::CheckStateRole).isNull();
    if (hasCheck && check.contains(pos))
      flags = wizard::kHitOnStateIcon;
    else if (pos.x() > text.left() + fontMetrics().horizontalAdvance(item->text(0)) + 8)
      flags = wizard::kHitRightOfLabel;
    else
      flags = wizard::kHitOnLabel;
  }
  // A click on a check box is the wizard's alone; any other click also selects and expands as usual.
  if (flags != wizard::kHitOnStateIcon) QTreeWidget::mousePressEvent(event);
  emit TreeClicked(HandleOf(item), flags);
}

}  // namespace sm::ui
