// help_window.cpp --- the help pages in a text browser with a small tool row.
#include "ui/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/product.h"

namespace sm::ui {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpWindow");
  setWindowTitle(QString("%1 Help").arg(kAppTitle));
  // Qt deletes the window when it is closed, so each showing needs a new HelpWindow, and browser()
  // must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  auto* back = new QPushButton("&Back", this);
  auto* forward = new QPushButton("&Forward", this);
  auto* contents = new QPushButton("&Contents", this);
  for (QPushButton* b : {back, forward, contents}) {
    // With autoDefault off, Enter does not press one of the tool buttons.
    b->setAutoDefault(false);
    tools->addWidget(b);
  }
  tools->addStretch();
  layout->addLayout(tools);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("HelpBrowser");
  // Links to outside pages open in the desktop's browser; links between the built-in pages stay in
  // this window.
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl("qrc:/help/index.html"));
  layout->addWidget(browser_);
  // Both start disabled while the history is empty; the two signals connected below enable and
  // disable them as the history changes.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  // home() goes back to the first page loaded, the index.
  connect(contents, &QPushButton::clicked, browser_, &QTextBrowser::home);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  resize(640, 560);
}

}  // namespace sm::ui
