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

MailOutcome MailFile(const std::string& path, const char* subject, const char* noteText) {
  ReportMailer mailer;
  if (mailer.LoadMailSystem() != kMailLoaded) {
    ShowMessage({kMailSystemMissing, kAppTitle, MessageIcon::None, MessageButtons::Ok, false});
    return MailOutcome::MailSystemMissing;
  }
  if (!mailer.MailLogon()) return MailOutcome::LogonRefused;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return MailOutcome::NoFile;
  return mailer.SendReport(path, subject, noteText) == 0 ? MailOutcome::ComposeOpened : MailOutcome::SendFailed;
}

}  // namespace

std::string RecoveryCentreAddress() {
  const char* configured = std::getenv("SALVAGEMEISTER_RECOVERY_CENTRE");
  return configured && *configured ? configured : kDefaultRecoveryCentreAddress;
}

int ReportMailer::LoadMailSystem() {
  program_ = FindMailProgram();
  return program_ ? kMailLoaded : kMailNotLoadable;
}

int ReportMailer::SendReport(const std::string& path, const std::string& subject, const std::string& noteText) const {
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
  if (folderTree == nullptr || step != 2) {
    ShowMessage({kGoToStep2, kListMailStepCaption, MessageIcon::Error, MessageButtons::Ok, true});
    return MailOutcome::WrongStep;
  }
  const std::string path = reports::DirectoryListViewPath();
  reports::WriteDirectoryList(*folderTree, path, reports::kViewLineEnd);
  return MailFile(path, kListMailSubject, kListMailNote);
}

}  // namespace sm::wizard
