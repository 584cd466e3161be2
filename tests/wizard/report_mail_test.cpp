// Tests of the Email Report and Email List commands with a stand-in xdg-email on the PATH.
#include "wizard/report_mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/product.h"
#include "reports/directory_list.h"

namespace sm::wizard {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReportMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = env_.File("bin");
    std::filesystem::create_directories(bin_);
    // The stand-in's folder is the whole PATH: a machine with xdg-utils installed must not lend its own
    // xdg-email to the test that needs none to be found. The stand-in uses shell built-ins only.
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    ::setenv("PATH", bin_.c_str(), 1);
    ::setenv("SALVAGEMEISTER_RECOVERY_CENTRE", "help@recovery.example", 1);
    tree_.InsertChild(tree_.Reset("Root"), "home");
  }
  void TearDown() override {
    if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1);
  }
  // Puts an xdg-email on the PATH that records its arguments, one per line, and ends with `exitStatus`.
  void InstallStandIn(int exitStatus = 0) {
    const std::string path = bin_ + "/xdg-email";
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args_ << "'\nexit "
                        << exitStatus << "\n";
    ::chmod(path.c_str(), 0755);
  }
  std::string Args() const { return ReadText(args_); }

  sm::testing::TestEnvironment env_;
  sm::testing::RecordingPresenter presenter_;
  std::string bin_;
  std::optional<std::string> savedPath_;
  std::string args_ = env_.File("args");
  ext2::FolderTreeModel tree_;
};

TEST_F(ReportMailTest, EachCommandMailsItsFileWithItsSubjectAndNote) {
  InstallStandIn();
  const std::string log = env_.File("ActivityLog.txt");
  std::ofstream(log) << "\r\nlog";
  EXPECT_EQ(EmailReport(log), MailOutcome::ComposeOpened);
  EXPECT_EQ(Args(),
            "--subject\nSalvagemeister Log File\n--body\nAttachment contains Salvagemeister Log File\n"
            "--attach\n" +
                log + "\nhelp@recovery.example\n");

  EXPECT_EQ(EmailDirectoryList(2, &tree_), MailOutcome::ComposeOpened);
  EXPECT_EQ(Args(),
            "--subject\nSalvagemeister Folder List\n--body\n"
            "Attachment contains list of folders that can be recovered\n--attach\n" +
                reports::DirectoryListViewPath() + "\nhelp@recovery.example\n");
  EXPECT_EQ(ReadText(reports::DirectoryListViewPath()), "Root-> home\r\n");
  EXPECT_TRUE(presenter_.shown.empty());
}

TEST_F(ReportMailTest, WithoutXdgEmailTheMissingMailSystemIsSaid) {
  ReportMailer mailer;
  EXPECT_EQ(mailer.LoadMailSystem(), kMailNotLoadable);
  EXPECT_FALSE(mailer.MailLogon());
  const std::string log = env_.File("ActivityLog.txt");
  std::ofstream(log) << "x";
  EXPECT_EQ(EmailReport(log), MailOutcome::MailSystemMissing);
  EXPECT_EQ(EmailDirectoryList(2, &tree_), MailOutcome::MailSystemMissing);
  ASSERT_EQ(presenter_.shown.size(), 2u);
  for (const MessageRequest& m : presenter_.shown) {
    EXPECT_EQ(m.text, "Unable to Load EmailMessaging SubSystem");
    EXPECT_EQ(m.caption, kAppTitle);
    EXPECT_EQ(m.icon, MessageIcon::None);
  }
}

TEST_F(ReportMailTest, EmailListBeforeStepTwoLoadsNoMailSystemAndWritesNoList) {
  InstallStandIn();
  for (int step : {0, 1}) EXPECT_EQ(EmailDirectoryList(step, &tree_), MailOutcome::WrongStep);
  EXPECT_EQ(EmailDirectoryList(2, nullptr), MailOutcome::WrongStep);
  ASSERT_EQ(presenter_.shown.size(), 3u);
  EXPECT_EQ(presenter_.shown[0].text, "Go to step 2 and then use this option");
  EXPECT_EQ(presenter_.shown[0].caption, "Salvagemeister");
  EXPECT_EQ(presenter_.shown[0].icon, MessageIcon::Error);
  EXPECT_FALSE(std::filesystem::exists(args_));
  EXPECT_FALSE(std::filesystem::exists(reports::DirectoryListViewPath()));
}

// A missing log and a mail client that does not take the message (xdg-email's status 3: no mail client set up)
// are said, with the file concerned, rather than leaving the user waiting for a compose window.
TEST_F(ReportMailTest, MissingLogAndRefusedComposeAreSaidWithTheFile) {
  InstallStandIn();
  const std::string missing = env_.File("missing.txt");
  EXPECT_EQ(EmailReport(missing), MailOutcome::NoFile);
  EXPECT_EQ(EmailReport(""), MailOutcome::NoFile);
  EXPECT_FALSE(std::filesystem::exists(args_));
  InstallStandIn(3);
  const std::string log = env_.File("ActivityLog.txt");
  std::ofstream(log) << "x";
  EXPECT_EQ(EmailReport(log), MailOutcome::SendFailed);
  ASSERT_EQ(presenter_.shown.size(), 3u);
  EXPECT_EQ(presenter_.shown[0].text, std::string(kMailFileMissing) + "\n" + missing);
  EXPECT_EQ(presenter_.shown[2].text, std::string(kMailClientFailed) +
                                          " (xdg-email ended with status 3).\n"
                                          "The file to send is:\n" +
                                          log);
  for (const MessageRequest& m : presenter_.shown) {
    EXPECT_EQ(m.icon, MessageIcon::Error);
    EXPECT_EQ(m.caption, kAppTitle);
  }
}

TEST_F(ReportMailTest, RecipientDefaultsToTheBuiltInAddress) {
  ::unsetenv("SALVAGEMEISTER_RECOVERY_CENTRE");
  EXPECT_EQ(RecoveryCentreAddress(), kDefaultRecoveryCentreAddress);
}

}  // namespace
}  // namespace sm::wizard
