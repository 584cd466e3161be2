// report_mail.h --- the Email Report and Email List commands: mailing the activity log and the directory list to
// the recovery centre.
#pragma once

#include <optional>
#include <string>

#include "ext2/folder_tree.h"

namespace sm::wizard {

inline constexpr const char* kMailSystemMissing = "Unable to Load EmailMessaging SubSystem";
// No mail client took the message (none is set up, or it refused): followed by the file to send.
inline constexpr const char* kMailClientFailed = "No mail client could open the message";
inline constexpr const char* kMailFileMissing = "The file to send by email was not found:";
inline constexpr const char* kLogMailSubject = "Salvagemeister Log File";
inline constexpr const char* kLogMailNote = "Attachment contains Salvagemeister Log File";
inline constexpr const char* kListMailSubject = "Salvagemeister Folder List";
inline constexpr const char* kListMailNote = "Attachment contains list of folders that can be recovered";
// Title of the Email List command's step message.
inline constexpr const char* kListMailStepCaption = "Salvagemeister";

// The recovery centre's address: SALVAGEMEISTER_RECOVERY_CENTRE when set, else this one.
inline constexpr const char* kDefaultRecoveryCentreAddress = "recovery-centre@salvagemeister.example";
std::string RecoveryCentreAddress();

inline constexpr int kMailLoaded = 0;
inline constexpr int kMailNotLoadable = 2;

// One use of the mail system: loaded, logged on, one report sent.
class ReportMailer {
 public:
  // 0 when the mail system is there, 2 when it cannot be loaded (no xdg-email on the PATH).
  int LoadMailSystem();
  // Opens a mail session; true once the mail system is loaded (the desktop's mail client needs no logon of ours).
  bool MailLogon() const { return program_.has_value(); }
  // Opens the mail client's compose window to "SMTP:" + the recovery centre's address with `subject`, `noteText`
  // and the file at `path` attached. 0, or the mail client's failure code (which the commands show).
  int SendReport(const std::string& path, const std::string& subject, const std::string& noteText) const;

 private:
  std::optional<std::string> program_;
};

enum class MailOutcome { ComposeOpened, WrongStep, MailSystemMissing, LogonRefused, NoFile, SendFailed };

// Maintenance > Report > Email Report: mails the activity log at `logFilePath`. A missing mail system is shown
// as "Unable to Load EmailMessaging SubSystem" (the application's title, a plain box); a missing file and a mail
// client that does not take the message are said too, with the file's path.
MailOutcome EmailReport(const std::string& logFilePath);

// Maintenance > Directory List > Email List: on step 2 with a folder tree, writes "C:\TreeStructView.txt" and
// mails it; otherwise "Go to step 2 and then use this option" (title "Salvagemeister", error icon).
MailOutcome EmailDirectoryList(int step, const ext2::FolderTreeModel* folderTree);

}  // namespace sm::wizard
