// view_file.cpp --- the Open With dialog and the viewing copy.
#include "ui/view_file.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/file_view_messages.h"

namespace sm::ui {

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
  resize(420, sizeHint().height());
}

std::optional<std::string> GuiOpenWithPrompter::ChooseProgram(const std::string& fullPath) {
  OpenWithDialog dialog(parent_, fullPath, lastProgram_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::string program = dialog.programEdit()->text().trimmed().toStdString();
  if (program.empty()) return std::nullopt;
  lastProgram_ = program;
  return program;
}

void ViewListFile(const ext2::OpenVolume& volume, const std::string& tempFolder, const ext2::EntryNode& file,
                  recovery::OpenWithPrompter& openWith, const ext2::BlockList* recovered) {
  const recovery::ViewResult result =
      recovery::OpenFileForViewing(volume, tempFolder, file.name, file.inode, file.size, openWith, recovered);
  if (const auto message = wizard::ViewOutcomeMessage(result)) ShowMessage(*message);
}

}  // namespace sm::ui
