// report_mail.cpp --- mailing the activity log and the directory list to the recovery centre.
#include "reports/report_mail.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/mail_client.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "reports/directory_list.h"
#include "reports/recovery_state.h"

namespace sm::reports {
namespace {

// The mail program found by the latest LoadMailSystem; the commands run on the GUI thread only.
std::optional<std::string>& MailProgram() {
  // One value shared by the commands in this file: it is empty until LoadMailSystem finds a mail
  // program, and each later load replaces it, possibly with empty.
  static std::optional<std::string> program;
  return program;
}

// Reloads the mail system on every send, so a mail program installed since the last send is found;
// only a missing mail system shows a message, the other outcomes are left to the caller.
MailOutcome MailFile(const std::string& path, const char* subject, const char* noteText) {
  if (LoadMailSystem() != kMailLoaded) {
    ShowMessage({kMailSystemMissing, kAppTitle, MessageIcon::None, MessageButtons::Ok, false});
    return MailOutcome::MailSystemMissing;
  }
  if (!MailLogon()) return MailOutcome::LogonRefused;
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be checked counts as absent, giving
  // NoFile.
  if (!std::filesystem::exists(path, ec)) return MailOutcome::NoFile;
  // SendReport's 0 stands for success; any other value from ComposeMail, or kMailNotLoadable,
  // gives SendFailed.
  return SendReport(path, subject, noteText) == 0 ? MailOutcome::ComposeOpened : MailOutcome::SendFailed;
}

}  // namespace

std::string RecoveryCentreAddress() {
  const char* configured = std::getenv("SALVAGEMEISTER_RECOVERY_CENTRE");
  // An unset or empty variable both fall back to the built-in address.
  return configured && *configured ? configured : kDefaultRecoveryCentreAddress;
}

int LoadMailSystem() {
  MailProgram() = FindMailProgram();
  return MailProgram() ? kMailLoaded : kMailNotLoadable;
}

bool MailLogon() { return MailProgram().has_value(); }

int SendReport(const std::string& path, const std::string& subject, const std::string& noteText) {
  if (!MailProgram()) return kMailNotLoadable;
  MailMessage message;
  // The address is prefixed "SMTP:" for the mail program's recipient field.
  message.recipient = "SMTP:" + RecoveryCentreAddress();
  message.subject = subject;
  message.noteText = noteText;
  message.attachmentPath = path;
  return ComposeMail(*MailProgram(), message);
}

MailOutcome EmailReport(const std::string& logFilePath) { return MailFile(logFilePath, kLogMailSubject, kLogMailNote); }

MailOutcome EmailDirectoryList(int step, const ext2::FolderTreeModel* folderTree) {
  // Only step 2 with a folder tree has a directory list to mail; anything else gets the error
  // message and WrongStep.
  if (folderTree == nullptr || step != 2) {
    ShowMessage({kGoToStep2, kListMailStepCaption, MessageIcon::Error, MessageButtons::Ok, true});
    return MailOutcome::WrongStep;
  }
  const std::string path = DirectoryListViewPath();
  // The list is written first, so MailFile's existence check then sees the file just written.
  WriteDirectoryList(*folderTree, path, kViewLineEnd);
  return MailFile(path, kListMailSubject, kListMailNote);
}

}  // namespace sm::reports
