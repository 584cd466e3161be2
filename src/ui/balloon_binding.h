// balloon_binding.h --- BalloonBinding: the main window's balloon help, the menu prompts' balloon and the mode
// radios' balloons, shown where the wizard's balloon help decides.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <string>

#include "ui/window_renderer.h"
#include "widgets/balloon_window.h"
#include "wizard/balloon_help.h"

namespace sm::ui {

class BalloonBinding {
 public:
  BalloonBinding(QMainWindow& window, wizard::BalloonHelp& help, const WindowRenderer& renderer)
      : window_(window), help_(help), renderer_(renderer) {}
  // Follows the pointer through the window's menus; call once the menus are built.
  void ConnectMenus();
  // A balloon with `text` at the pointer over mode radio `radioId`.
  void ShowModeBalloon(int radioId, const std::string& text);

  widgets::BalloonWindow* menuBalloon() const { return menuBalloon_; }
  // The balloon of the last mode radio hovered, or null.
  widgets::BalloonWindow* modeBalloon() const { return modeBalloon_; }

 private:
  void OnMenuHovered(QMenu* menu, QAction* action);
  void ApplyMenuBalloon(const wizard::MenuBalloonDecision& decision);

  QMainWindow& window_;
  wizard::BalloonHelp& help_;
  const WindowRenderer& renderer_;
  QObject context_;  // the menus' connections die with the binding
  widgets::BalloonWindow* menuBalloon_ = nullptr;
  QPointer<widgets::BalloonWindow> modeBalloon_;
};

}  // namespace sm::ui
