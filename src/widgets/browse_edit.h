// browse_edit.h --- a folder edit with a browse button that opens a folder chooser.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace sm::widgets {

class BrowseEdit : public QWidget {
 public:
  explicit BrowseEdit(QWidget* parent = nullptr);
  // The chooser's title ("Please specify a folder for Copying...").
  void SetFolderPrompt(const QString& prompt) { prompt_ = prompt; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* browseButton() const { return button_; }

 private:
  // Opens the folder chooser at the folder in the edit; a chosen folder replaces the edit's text.
  void Browse();

  QLineEdit* edit_;
  QToolButton* button_;
  QString prompt_;
};

}  // namespace sm::widgets
