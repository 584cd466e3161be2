// view_file.h --- viewing a file of the list: the temporary copy, the desktop, and our Open With dialog.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <optional>
#include <string>

#include "ext2/entry_tree.h"
#include "ext2/ext2_volume.h"
#include "recovery/file_view.h"

namespace sm::ui {

// "Open With": the program to open a file with when no application is registered for its type. The program
// chosen last is offered again for the rest of the session.
class OpenWithDialog : public QDialog {
 public:
  OpenWithDialog(QWidget* parent, const std::string& fullPath, const std::string& lastProgram);
  QLineEdit* programEdit() const { return program_; }

 private:
  QLineEdit* program_;
};

class GuiOpenWithPrompter : public recovery::OpenWithPrompter {
 public:
  explicit GuiOpenWithPrompter(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> ChooseProgram(const std::string& fullPath) override;

 private:
  QWidget* parent_;
  std::string lastProgram_;
};

// Copies `file` into `tempFolder` and opens the copy, on the GUI thread: the user waits meanwhile. A copy or a
// program that fails is said in a message.
void ViewListFile(const ext2::OpenVolume& volume, const std::string& tempFolder, const ext2::EntryNode& file,
                  recovery::OpenWithPrompter& openWith);

}  // namespace sm::ui
