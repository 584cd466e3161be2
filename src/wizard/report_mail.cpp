// report_mail.cpp --- mailing the activity log and the directory list to the recovery centre.
#include "wizard/report_mail.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/mail_client.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "reports/directory_list.h"
#include "reports/recovery_state.h"
#include "wizard/state_commands.h"

namespace sm::wizard {
namespace {

// The steps run in a fixed order: load the mail system, log on, check that the file exists, then
// send. The first step that fails returns its outcome, and only the missing mail system's box
// leaves out the file's path.
MailOutcome MailFile(const std::string& path, const char* subject, const char* noteText) {
  ReportMailer mailer;
  if (mailer.LoadMailSystem() != kMailLoaded) {
    ShowMessage({kMailSystemMissing, kAppTitle, MessageIcon::None, MessageButtons::Ok, false});
    return MailOutcome::MailSystemMissing;
  }
  // A refused logon returns without any message of its own.
  if (!mailer.MailLogon()) return MailOutcome::LogonRefused;
  // Each failure is said, with the file concerned, so that the user can send it by other means.
  std::error_code ec;
  // The error_code overload keeps exists from throwing, so a filesystem error there is treated
  // like a missing file.
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    ShowMessage({std::string(kMailFileMissing) + "\n" + path, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
    return MailOutcome::NoFile;
  }
  // A status of 0 means the compose window opened; any other status is put into the message beside
  // the path.
  const int status = mailer.SendReport(path, subject, noteText);
  if (status == 0) return MailOutcome::ComposeOpened;
  ShowMessage({std::string(kMailClientFailed) + " (xdg-email ended with status " + std::to_string(status) +
                   ").\nThe file to send is:\n" + path,
               kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
  return MailOutcome::SendFailed;
}

}  // namespace

// An unset or empty variable falls back to kDefaultRecoveryCentreAddress.
std::string RecoveryCentreAddress() {
  const char* configured = std::getenv("SALVAGEMEISTER_RECOVERY_CENTRE");
  return configured && *configured ? configured : kDefaultRecoveryCentreAddress;
}

// program_ is kept for later use: MailLogon and SendReport both test it, so this must run first.
int ReportMailer::LoadMailSystem() {
  program_ = FindMailProgram();
  return program_ ? kMailLoaded : kMailNotLoadable;
}

int ReportMailer::SendReport(const std::string& path, const std::string& subject, const std::string& noteText) const {
  // Without a program found by LoadMailSystem, nothing is composed.
  if (!program_) return kMailNotLoadable;
  MailMessage message;
  message.recipient = "SMTP:" + RecoveryCentreAddress();
  message.subject = subject;
  message.noteText = noteText;
  message.attachmentPath = path;
  return ComposeMail(*program_, message);
}

MailOutcome EmailReport(const std::string& logFilePath) { return MailFile(logFilePath, kLogMailSubject, kLogMailNote); }

MailOutcome EmailDirectoryList(int step, const ext2::FolderTreeModel* folderTree) {
  // A null tree or any step other than 2 gives WrongStep, with the message.
  if (folderTree == nullptr || step != 2) {
    ShowMessage({kGoToStep2, kListMailStepCaption, MessageIcon::Error, MessageButtons::Ok, true});
    return MailOutcome::WrongStep;
  }
  // The list is written afresh at this path before each mailing, so the attachment follows the
  // tree as it stands now.
  const std::string path = reports::DirectoryListViewPath();
  reports::WriteDirectoryList(*folderTree, path, reports::kViewLineEnd);
  return MailFile(path, kListMailSubject, kListMailNote);
}

}  // namespace sm::wizard
