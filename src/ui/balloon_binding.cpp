// balloon_binding.cpp --- the balloons' places: beside the menu item hovered, at the pointer over a mode radio.
#include "ui/balloon_binding.h"

#include <QCursor>
#include <QMenuBar>

namespace sm::ui {

using wizard::MenuBalloonDecision;
using wizard::MenuSelection;

void BalloonBinding::ConnectMenus() {
  menuBalloon_ = new widgets::BalloonWindow(&window_);
  menuBalloon_->setObjectName("MenuBalloon");
  const MenuSelection closing{0, false, true, {}};
  // The menu bar's titles all open menus.
  QObject::connect(window_.menuBar(), &QMenuBar::hovered, &context_, [this] {
    // The menu bar reports its open title again while the pointer moves in that title's menu; only the pointer on
    // the bar itself means a title is highlighted, else the balloon of the item under the pointer would vanish at
    // once.
    QMenuBar* bar = window_.menuBar();
    if (!bar->rect().contains(bar->mapFromGlobal(QCursor::pos()))) return;
    ApplyMenuBalloon(help_.OnMenuSelect({0, true, false, {}}));
  });
  for (QMenu* menu : window_.menuBar()->findChildren<QMenu*>()) {
    QObject::connect(menu, &QMenu::hovered, &context_, [this, menu](QAction* action) { OnMenuHovered(menu, action); });
    QObject::connect(menu, &QMenu::aboutToHide, &context_,
                     [this, closing] { ApplyMenuBalloon(help_.OnMenuSelect(closing)); });
  }
}

void BalloonBinding::OnMenuHovered(QMenu* menu, QAction* action) {
  MenuSelection selection;
  selection.command = renderer_.CommandOf(action);
  selection.opensSubmenu = action->menu() != nullptr;
  const QRect item = menu->actionGeometry(action);
  if (item.isValid()) {
    const QPoint topLeft = menu->mapToGlobal(item.topLeft());
    selection.itemRect = {topLeft.x(), topLeft.y(), topLeft.x() + item.width(), topLeft.y() + item.height()};
  }
  ApplyMenuBalloon(help_.OnMenuSelect(selection));
}

void BalloonBinding::ApplyMenuBalloon(const MenuBalloonDecision& decision) {
  switch (decision.action) {
    case MenuBalloonDecision::Action::Hide:
      menuBalloon_->hide();
      break;
    case MenuBalloonDecision::Action::Show:
      menuBalloon_->ShowAt({decision.tip.x, decision.tip.y}, QString::fromStdString(decision.text));
      break;
    case MenuBalloonDecision::Action::Ignore:
    case MenuBalloonDecision::Action::LeaveAsIs:
      break;
  }
}

void BalloonBinding::ShowModeBalloon(int radioId, const std::string& text) {
  QWidget* radio = renderer_.Control(radioId);
  if (!radio) return;
  const QString balloonText = QString::fromStdString(text);
  // While the pointer moves about one radio its balloon stays where it first appeared.
  if (modeBalloon_ && modeBalloon_->anchor() == radio && modeBalloon_->text() == balloonText.trimmed() &&
      modeBalloon_->isVisible())
    return;
  if (modeBalloon_) modeBalloon_->close();
  const QRect area(radio->mapToGlobal(QPoint(0, 0)), radio->size());
  QPoint at = QCursor::pos();
  if (!area.contains(at)) at = QPoint(area.left() + 12, area.center().y());  // events not from the real pointer
  modeBalloon_ = new widgets::BalloonWindow(&window_);
  modeBalloon_->setObjectName(QString("ModeBalloon%1").arg(radioId));
  modeBalloon_->SetDrawnInOwnerWindow(true);
  // Below the radio (or above it), never over it: the radio under the pointer stays readable and clickable.
  modeBalloon_->ShowOutside(area, at.x(), balloonText);
  modeBalloon_->CloseOnNextAction(radio);
}

}  // namespace sm::ui
