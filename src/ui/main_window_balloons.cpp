// main_window_balloons.cpp --- MainWizardDialog's balloon help: the menu prompts' balloon and the mode balloons.
#include <QCursor>
#include <QMenuBar>

#include "ui/main_window.h"

namespace sm::ui {

using wizard::MenuBalloonDecision;
using wizard::MenuSelection;

// Creates the single menu-prompt balloon once and hooks every menu's hover and hide signals to the
// wizard's balloon help, whose decision ApplyMenuBalloon carries out.
void MainWizardDialog::ConnectMenuBalloons() {
  menuBalloon_ = new widgets::BalloonWindow(this);
  menuBalloon_->setObjectName("MenuBalloon");
  // Built once and copied into each menu's aboutToHide handler, so every menu that closes reports
  // this same selection.
  const MenuSelection closing{0, false, true, {}};
  // The menu bar's titles all open menus.
  connect(menuBar(), &QMenuBar::hovered, this, [this] {
    ApplyMenuBalloon(wizard_.balloonHelp().OnMenuSelect({0, true, false, {}}));
  });
  // Only menus that are already children of the menu bar here get connected; a menu added later
  // shows no prompt balloon.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
    connect(menu, &QMenu::hovered, this, [this, menu](QAction* action) { OnMenuHovered(menu, action); });
    connect(menu, &QMenu::aboutToHide, this,
            [this, closing] { ApplyMenuBalloon(wizard_.balloonHelp().OnMenuSelect(closing)); });
  }
}

void MainWizardDialog::OnMenuHovered(QMenu* menu, QAction* action) {
  MenuSelection selection;
  selection.command = renderer_.CommandOf(action);
  selection.opensSubmenu = action->menu() != nullptr;
  const QRect item = menu->actionGeometry(action);
  // An invalid geometry leaves itemRect at its default. Otherwise it holds global left, top,
  // right, bottom: an item at local (10,40), 120×20, in a menu mapped to global (310,240), gives
  // {310,240,430,260}.
  if (item.isValid()) {
    const QPoint topLeft = menu->mapToGlobal(item.topLeft());
    selection.itemRect = {topLeft.x(), topLeft.y(), topLeft.x() + item.width(), topLeft.y() + item.height()};
  }
  ApplyMenuBalloon(wizard_.balloonHelp().OnMenuSelect(selection));
}

void MainWizardDialog::ApplyMenuBalloon(const MenuBalloonDecision& decision) {
  switch (decision.action) {
    case MenuBalloonDecision::Action::Hide:
      menuBalloon_->hide();
      break;
    case MenuBalloonDecision::Action::Show:
      menuBalloon_->ShowAt({decision.tip.x, decision.tip.y}, QString::fromStdString(decision.text));
      break;
    // Both cases leave the balloon as it is, whether shown or hidden.
    case MenuBalloonDecision::Action::Ignore:
    case MenuBalloonDecision::Action::LeaveAsIs:
      break;
  }
}

void MainWizardDialog::ShowModeBalloon(int radioId, const std::string& text) {
  QWidget* radio = renderer_.Control(radioId);
  if (!radio) return;
  const QString balloonText = QString::fromStdString(text);
  // While the pointer moves about one radio its balloon stays where it first appeared.
  if (modeBalloon_ && modeBalloon_->anchor() == radio && modeBalloon_->text() == balloonText.trimmed() &&
      modeBalloon_->isVisible())
    return;
  // Only one mode balloon exists at a time; the previous one closes before the new one is made.
  if (modeBalloon_) modeBalloon_->close();
  const QRect area(radio->mapToGlobal(QPoint(0, 0)), radio->size());
  QPoint at = QCursor::pos();
  // Example: a radio at global (100,200), 80×20, gives (112,209), since QRect's bottom is 219.
  if (!area.contains(at)) at = QPoint(area.left() + 12, area.center().y());  // events not from the real pointer
  modeBalloon_ = new widgets::BalloonWindow(this);
  modeBalloon_->setObjectName(QString("ModeBalloon%1").arg(radioId));
  modeBalloon_->ShowAt(at, balloonText);
  modeBalloon_->CloseOnNextAction(radio);
}

}  // namespace sm::ui
