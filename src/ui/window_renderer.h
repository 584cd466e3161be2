// window_renderer.h --- WindowRenderer: the wizard's window model drawn onto the main window's widgets.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMap>
#include <QTreeWidget>
#include <string>

#include "ui/wizard_tree_widget.h"
#include "wizard/main_wizard.h"
#include "wizard/window_model.h"

namespace sm::ui {

// Knows the widgets by control and command id and what it last drew into the lists, so that a redraw touches
// only what changed. GUI thread only.
class WindowRenderer {
 public:
  explicit WindowRenderer(wizard::MainWizard& wizard) : wizard_(wizard) {}

  // The widgets, registered as the window builds them.
  void AddControl(int id, QWidget* widget) { controls_[id] = widget; }
  void AddCommand(int id, QAction* action) { commands_[id] = action; }
  void SetBanner(QLabel* banner) { banner_ = banner; }
  void SetTree(WizardTreeWidget* tree) { tree_ = tree; }
  void SetLists(QTreeWidget* main, QTreeWidget* rawTypes, QTreeWidget* recovered);

  QWidget* Control(int id) const { return controls_.value(id); }
  // The command of a menu item; 0 for an item that is none (a submenu's title).
  int CommandOf(QAction* action) const { return commands_.key(action, 0); }

  // The controls only (status texts, progress bars, buttons) and the menu: cheap enough for every progress report.
  void RenderControls();
  // Everything: controls, lists and the visible tree. While a worker runs, a folder tree it has not yet handed
  // over (not enabled) is left alone.
  void Render(bool workerRunning);

 private:
  void SyncList(QTreeWidget* widget, const wizard::ListViewModel& model, wizard::ListViewModel& rendered,
                bool withImages, bool checkable);

  wizard::MainWizard& wizard_;
  QMap<int, QWidget*> controls_;
  QMap<int, QAction*> commands_;
  QLabel* banner_ = nullptr;
  WizardTreeWidget* tree_ = nullptr;
  QTreeWidget* mainList_ = nullptr;
  QTreeWidget* rawTypes_ = nullptr;
  QTreeWidget* recovered_ = nullptr;
  wizard::ListViewModel renderedMain_, renderedRawTypes_, renderedRecovered_;
  std::string renderedBanner_;
};

}  // namespace sm::ui
