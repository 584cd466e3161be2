// main_window_reports.cpp --- the window's dialogs for the recovery-state file and the printer.
#include <QFileDialog>
#include <QPrintDialog>

#include "ui/main_window.h"
#include "ui/qt_print_surface.h"

namespace sm::ui {

std::optional<std::string> MainWizardDialog::AskSaveStateFile() {
  // The dialog asks before an existing file is overwritten.
  const QString path = QFileDialog::getSaveFileName(this, "Save As", QString(), "Recovery information (*.Sav)");
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> MainWizardDialog::AskOpenStateFile() {
  // Several files may be chosen; the last one is loaded.
  const QStringList paths = QFileDialog::getOpenFileNames(this, "Open", QString(), "Recovery information (*.sav)");
  if (paths.isEmpty()) return std::nullopt;
  return paths.last().toStdString();
}

std::unique_ptr<reports::PrintSurface> MainWizardDialog::AskPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (printerForTests_) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(*printerForTests_));
    return std::make_unique<QtPrintSurface>(std::move(printer));
  }
  QPrintDialog dialog(printer.get(), this);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return std::make_unique<QtPrintSurface>(std::move(printer));
}

}  // namespace sm::ui
