// wizard_tree_widget.h --- a Qt tree view that renders one WizardTreeView model and reports clicks with hit flags.
#pragma once

#include <QTreeWidget>
#include <unordered_map>

#include "wizard/wizard_tree.h"

namespace sm::ui {

// The trees' and lists' frame: the highlight colour while the keyboard focus is in them.
inline constexpr const char* kFocusFrameStyle =
    "QTreeView { border: 1px solid palette(mid); } QTreeView:focus { border: 2px solid palette(highlight); }";

class WizardTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  explicit WizardTreeWidget(QWidget* parent);
  // Shows `view` (nullptr hides the widget). Items are added as the model grows; a model that was reset is
  // rendered anew.
  void Sync(wizard::WizardTreeView* view);
  QTreeWidgetItem* ItemOf(TreeItemHandle handle) const;
  TreeItemHandle HandleOf(QTreeWidgetItem* item) const;

 signals:
  // A left click: the item under the pointer (kNoTreeItem for none) and where it landed (TreeHitFlags).
  void TreeClicked(TreeItemHandle item, int hitFlags);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Space toggles the check of the current item exactly as a click on its box does; a key that moves the current
  // item chooses it as a click on its label does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  wizard::WizardTreeView* view_ = nullptr;
  TreeItemHandle renderedTop_ = kNoTreeItem;
  TreeItemHandle lastRendered_ = kNoTreeItem;
  TreeItemHandle renderedSelected_ = kNoTreeItem;
  std::unordered_map<TreeItemHandle, QTreeWidgetItem*> items_;
};

}  // namespace sm::ui
