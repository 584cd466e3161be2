// help_window.h --- HelpWindow: the program's own window for its help pages, for desktops without a viewer for
// the compiled help file.
#pragma once

#include <QDialog>
#include <QTextBrowser>

namespace sm::ui {

// The help pages built into the program ("qrc:/help/index.html" and the pages it links to), with Back, Forward
// and Contents. Not modal: the user can read while working in the main window.
class HelpWindow : public QDialog {
 public:
  explicit HelpWindow(QWidget* parent);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace sm::ui
