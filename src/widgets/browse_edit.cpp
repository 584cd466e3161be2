// browse_edit.cpp --- the edit, its button and the folder chooser (file-system folders only).
#include "widgets/browse_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>

namespace sm::widgets {

BrowseEdit::BrowseEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(edit_, 1);
  button_->setText(QStringLiteral("..."));
  button_->setObjectName(QStringLiteral("browseButton"));
  button_->setToolTip(QStringLiteral("Browse"));
  layout->addWidget(button_);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &BrowseEdit::Browse);
}

void BrowseEdit::Browse() {
  const QString start = edit_->text();
  QFileDialog chooser(this, prompt_, QDir(start).exists() ? start : QDir::homePath());
  chooser.setObjectName(QStringLiteral("folderChooser"));
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly);
  // Qt's own chooser: the same on every desktop, and one that a test can answer.
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  if (chooser.exec() != QDialog::Accepted) return;
  const QStringList chosen = chooser.selectedFiles();
  if (!chosen.isEmpty() && !chosen.first().isEmpty()) edit_->setText(QDir::toNativeSeparators(chosen.first()));
}

}  // namespace sm::widgets
