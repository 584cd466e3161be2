// main_window_admin.cpp --- the message about disks this user may not read, and the restart through pkexec.
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include "platform/product.h"
#include "ui/main_window.h"
#include "wizard/disk_access.h"

namespace sm::ui {

bool MainWizardDialog::AskAboutUnreadableDisks(const std::string& text, bool offerRestart) {
  QMessageBox box(QMessageBox::Warning, kAppTitle, QString::fromStdString(text), QMessageBox::Ok, this);
  box.setObjectName("UnreadableDisksMessage");
  QPushButton* restart =
      offerRestart ? box.addButton(wizard::kRunAsAdministratorCaption, QMessageBox::AcceptRole) : nullptr;
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  return restart != nullptr && box.clickedButton() == restart;
}

void MainWizardDialog::RestartElevated(const std::vector<std::string>& command) {
  if (command.empty()) return;
  auto* process = new QProcess(this);
  process->setProgram(QString::fromStdString(command[0]));
  QStringList arguments;
  for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  auto comeBack = [this, process](int status) {
    process->deleteLater();
    show();
    wizard_.OnAdministratorRestartFailed(status);
    Refresh();
  };
  connect(process, &QProcess::errorOccurred, this, [process, comeBack](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) comeBack(-1);
  });
  connect(process, &QProcess::finished, this, [this, process, comeBack](int code, QProcess::ExitStatus status) {
    // pkexec ends with 126 when the password dialog was dismissed and 127 when it was not allowed to run the
    // program; any other status is the restarted program's own, and this run ends with it.
    if (status == QProcess::NormalExit && code != 126 && code != 127) {
      process->deleteLater();
      closeApproved_ = true;
      QCoreApplication::exit(code);
      return;
    }
    comeBack(status == QProcess::NormalExit ? code : -1);
  });
  // The restarted program's window takes this one's place; it comes back only when the restart fails.
  hide();
  process->start();
}

}  // namespace sm::ui
