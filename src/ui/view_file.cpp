// view_file.cpp --- the Open With dialog and the viewing copy.
#include "ui/view_file.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/product.h"
#include "wizard/file_view_messages.h"

namespace sm::ui {

// The text, the edit and the buttons are stacked vertically. Only the file's name is shown, not
// its folder.
OpenWithDialog::OpenWithDialog(QWidget* parent, const std::string& fullPath, const std::string& lastProgram)
    : QDialog(parent) {
  setObjectName("dialogOpenWith");
  setWindowTitle("Open With");
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  auto* text =
      new QLabel(QString("No program is registered for this kind of file.\nChoose the program to open \"%1\" with:")
                     .arg(QFileInfo(QString::fromStdString(fullPath)).fileName()),
                 this);
  // Plain text makes quotes or markup in a file name appear literally.
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  program_ = new QLineEdit(QString::fromStdString(lastProgram), this);
  program_->setObjectName("programEdit");
  program_->setPlaceholderText("Program, for example gedit");
  layout->addWidget(program_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The width is set to 420 pixels and the height is taken from the layout's size hint.
  resize(420, sizeHint().height());
}

// Cancel or an empty entry returns nullopt. A program that is found is remembered and returned.
// Otherwise a message is shown and the dialog opens again.
std::optional<std::string> GuiOpenWithPrompter::ChooseProgram(const std::string& fullPath) {
  // A program that is not there would start nothing and say nothing: the user is told and asked again.
  std::string offered = lastProgram_;
  while (true) {
    OpenWithDialog dialog(parent_, fullPath, offered);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString program = dialog.programEdit()->text().trimmed();
    if (program.isEmpty()) return std::nullopt;
    // A name containing a slash is checked as a path, which must be an executable file. Otherwise
    // it is looked up on PATH. For example, "gedit" is searched for, while "./gedit" is checked as
    // a path.
    const bool found = program.contains('/') ? QFileInfo(program).isExecutable() && QFileInfo(program).isFile()
                                             : !QStandardPaths::findExecutable(program).isEmpty();
    if (found) {
      // lastProgram_ changes only when a program is found, so it always offers the last one that
      // could start.
      lastProgram_ = program.toStdString();
      return lastProgram_;
    }
    ShowMessage({"The program \"" + program.toStdString() +
                     "\" was not found.\nNo program of that name can be "
                     "started: give the name of an installed program, or its full path.",
                 kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
    // The rejected text is offered again so the user can correct it.
    offered = program.toStdString();
  }
}

void ViewListFile(const ext2::OpenVolume& volume, const std::string& tempFolder, const ext2::EntryNode& file,
                  recovery::OpenWithPrompter& openWith, const ext2::BlockList* recovered) {
  const recovery::ViewResult result =
      recovery::OpenFileForViewing(volume, tempFolder, file.name, file.inode, file.size, openWith, recovered);
  // A message is shown only when ViewOutcomeMessage returns one for the result.
  if (const auto message = wizard::ViewOutcomeMessage(result)) ShowMessage(*message);
}

}  // namespace sm::ui
