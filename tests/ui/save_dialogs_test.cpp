// Tests of the save run's dialogs on their own: what each button, Escape and the close box do, the Saving
// dialog's life bound to its worker, the folder chooser, and a laid-out look (screenshots, no clipped text).
#include "ui/save_dialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <atomic>
#include <thread>

#include "recovery/save_options.h"
#include "ui/bad_sector_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/view_file.h"
#include "ui_test_support.h"
#include "wizard/save_run_messages.h"

namespace sm::ui {
namespace {

using namespace sm::ui::testing;
using recovery::ReplacePolicy;
using recovery::WriteErrorAnswer;

// The close event is sent straight to the dialog, as the window's close box would send it.
void CloseBox(QWidget* dialog) {
  QCloseEvent close;
  QApplication::sendEvent(dialog, &close);
}

// How a question is answered: a button by id, Escape, or the close box.
struct Gesture {
  // Printed with a failing expectation, so the report tells which gesture gave the wrong answer.
  const char* name;
  std::function<void(QWidget*)> act;
};
const Gesture kEscape{"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }};
const Gesture kCloseBox{"close box", CloseBox};
// The id is captured by value because the lambda is called after Button has returned.
Gesture Button(int id) {
  return {"button", [id](QWidget* d) { Click(d, id); }};
}

// Each Expect answers the next modal dialog with that object name, so Ask returns what the gesture
// chose; Escape and the close box must give the answer that changes nothing, No or Skip.
TEST(SaveDialogsTest, ReplaceAndWriteErrorAnswers) {
  ModalScript script;
  const std::pair<Gesture, ReplacePolicy> replaces[] = {{Button(1), ReplacePolicy::ReplaceYes},
                                                        {Button(2), ReplacePolicy::ReplaceNo},
                                                        {Button(1139), ReplacePolicy::ReplaceYesToAll},
                                                        {Button(1138), ReplacePolicy::ReplaceNoToAll},
                                                        {kEscape, ReplacePolicy::ReplaceNo},
                                                        {kCloseBox, ReplacePolicy::ReplaceNo}};
  for (const auto& [gesture, expected] : replaces) {
    script.Expect("dialog180", gesture.act);
    EXPECT_EQ(ReplaceDialog(nullptr).Ask(), expected) << gesture.name;
  }
  const std::pair<Gesture, WriteErrorAnswer> errors[] = {{Button(1), WriteErrorAnswer::Abort},
                                                         {Button(2), WriteErrorAnswer::Skip},
                                                         {kEscape, WriteErrorAnswer::Skip},
                                                         {kCloseBox, WriteErrorAnswer::Skip}};
  for (const auto& [gesture, expected] : errors) {
    script.Expect("dialog185", gesture.act);
    EXPECT_EQ(WriteErrorDialog(nullptr).Ask(), expected) << gesture.name;
  }
  // The bad-sector question has no cancel button, so Escape and the close box must both count as
  // Skip.
  for (const Gesture& gesture : {kEscape, kCloseBox}) {
    script.Expect("dialog181", gesture.act);
    EXPECT_EQ(BadSectorDialog(nullptr).Ask(), BadSectorAnswer::Skip) << gesture.name;
  }
}

// Escape and the close box must not close the Saving dialog; 1002 only sets the skip flag and 1
// only asks for the stop, and the dialog stays until the worker returns.
TEST(SaveDialogsTest, SavingStaysUntilItsWorkerEndsWhateverIsPressed) {
  recovery::CopyOutJob job;
  SavingDialog saving(nullptr, job);
  std::atomic<bool> release{false};
  bool stayedOpen = true;
  ModalScript script;
  script.Expect("dialog155", [&](QWidget* d) {
    QTest::keyClick(d, Qt::Key_Escape);
    CloseBox(d);
    Click(d, 1002);
    EXPECT_TRUE(job.skipCurrentFile.load());
    Click(d, 1);
    EXPECT_TRUE(job.saveStopRequested.load());
    // Stop asks the worker to end; the dialog waits for it.
    QTest::qWait(100);
    // Read after Stop and a 100 ms wait, while the worker still spins, so it shows the dialog did
    // not close on its own.
    stayedOpen = d->isVisible();
    // Letting the worker end here is what makes Run return.
    release = true;
  });
  WorkerRunner workers;
  // Run blocks until this worker returns; the worker polls release every 5 ms.
  saving.Run(workers, [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(saving.isVisible());
}

TEST(SaveDialogsTest, CalculatingStopAsksAndOnlyYesEndsTheCount) {
  sm::testing::TestEnvironment env;
  recovery::CopyOutJob job;
  // Constructed only for its message boxes, which the script can then answer through
  // messageAnswers.
  MainWizardDialog window;  // installs the GUI's message boxes
  CalculatingDialog counting(nullptr, job);
  ModalScript script;
  script.messageAnswers[wizard::kTerminateCountingQuestion] = "No";
  counting.show();
  Click(&counting, 1);
  // With No the question is asked once, no stop is requested and Stop stays usable for another
  // try.
  EXPECT_EQ(script.messages, std::vector<std::string>{wizard::kTerminateCountingQuestion});
  EXPECT_FALSE(job.countStopRequested.load());
  EXPECT_TRUE(counting.isVisible()) << "No goes on counting";
  EXPECT_TRUE(Control<QPushButton>(&counting, 1)->isEnabled());

  script.messageAnswers[wizard::kTerminateCountingQuestion] = "Yes";
  QTest::keyClick(&counting, Qt::Key_Escape);  // Escape is Stop, never a silent close
  // The second question is the one asked through Escape; Yes sets the stop flag and closes the
  // dialog.
  EXPECT_EQ(script.messages.size(), 2u);
  EXPECT_TRUE(job.countStopRequested.load());
  EXPECT_FALSE(counting.isVisible());

  // A count that ends while nobody asks closes the dialog at once.
  CalculatingDialog second(nullptr, job);
  second.show();
  second.ShowCount(42);
  EXPECT_EQ(second.CountText(), "42");
  second.CountingEnded();
  EXPECT_FALSE(second.isVisible());
}

TEST(SaveDialogsTest, FileSavingBrowsesForAFolderAndStartsEmptyEveryTime) {
  sm::testing::TestEnvironment env;
  const std::string folder = env.File("chosen");
  std::filesystem::create_directories(folder);
  int settingsOpened = 0;
  FileSavingDialog dialog(nullptr, [&] { ++settingsOpened; });
  ModalScript script;
  QString chooserTitle;
  // The browse click is posted so that this handler returns before the folder chooser opens its
  // own modal loop.
  script.Expect("dialog154", [](QWidget* d) {
    QTimer::singleShot(0, [d] { d->findChild<QToolButton*>("browseButton")->click(); });
  });
  script.Expect("folderChooser", [&](QWidget* chooser) {
    chooserTitle = chooser->windowTitle();
    auto* files = static_cast<QFileDialog*>(chooser);
    files->setDirectory(QString::fromStdString(folder));
    // Accepting puts the chosen folder into the still-open destination dialog, which the next
    // expectation answers.
    static_cast<QDialog*>(files)->accept();
  });
  // The script takes its expectations in order, so this is the same destination dialog after the
  // chooser has closed; 1130 calls the settings callback and 1 confirms.
  script.Expect("dialog154", [](QWidget* d) {
    Click(d, 1130);
    Click(d, 1);
  });
  EXPECT_EQ(dialog.AskDestination(), folder);
  EXPECT_EQ(chooserTitle.toStdString(), kCopyFolderPrompt);
  EXPECT_EQ(settingsOpened, 1);

  // A second AskDestination must not keep the folder from the first; Escape then cancels with text
  // typed in.
  script.Expect("dialog154", [](QWidget* d) {
    EXPECT_TRUE(d->findChild<QLineEdit*>()->text().isEmpty()) << "the edit starts empty";
    QTest::keyClicks(d->findChild<QLineEdit*>(), "/somewhere");
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.AskDestination(), "") << "Cancel leaves no destination";
}

// Every text of a laid-out dialog fits its control, and every control lies inside the dialog.
void ExpectNothingClipped(QWidget* dialog) {
  // Only visible direct children are checked, against the dialog's own rectangle.
  const QRect inside = dialog->rect();
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(dialog) || w->parentWidget() != dialog) continue;
    const std::string name = w->objectName().toStdString() + " " + w->metaObject()->className();
    EXPECT_TRUE(inside.contains(w->geometry())) << dialog->objectName().toStdString() << ": " << name;
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
      // A wrapped label fits when its height for its current width is no more than its height; an
      // unwrapped one when its preferred width fits.
      if (label->wordWrap())
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
      else
        EXPECT_LE(label->sizeHint().width(), label->width()) << name << " \"" << label->text().toStdString() << "\"";
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      QString text = button->text();
      // The & only marks the mnemonic and is not drawn, so it is removed before measuring; 8
      // pixels are left for the button frame.
      text.remove('&');
      EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + 8, button->width())
          << name << " \"" << text.toStdString() << "\"";
    }
  }
}

TEST(SaveDialogsTest, DialogsAreLaidOutWithoutClippedTexts) {
  sm::testing::TestEnvironment env;
  recovery::CopyOutJob job;
  recovery::SaveOptions options;
  options.extensions = {"doc", "xls"};
  FileSavingDialog fileSaving(nullptr, nullptr);
  fileSaving.folderEdit()->setText("/media/backup/recovered");
  SavingDialog saving(nullptr, job);
  // Long sample texts are filled in so that any field too narrow for them fails the clipping
  // check.
  saving.ShowFile({"quarterly report (final).doc", "/media/backup/recovered/home/user/docs/", "12 / 240"});
  saving.ShowProgress({"4.0 KB / 1.0 MB", 37, "37% Completed", "12 MB", "33 MB", "1 Min 40 Sec", "0 Min 58 Sec"});
  CalculatingDialog calculating(nullptr, job);
  calculating.ShowCount(1234);
  ReplaceDialog replace(nullptr);
  WriteErrorDialog writeError(nullptr, "/media/backup/recovered/home/user/docs/quarterly report (final).doc", 28);
  SettingsDialog settings(nullptr, options);
  BadSectorDialog badSector(nullptr);
  OpenWithDialog openWith(nullptr, "/tmp/notes.xyz", "gedit");
  const std::pair<QDialog*, QSize> dialogs[] = {
      {&fileSaving, {345, 187}}, {&saving, {570, 367}},   {&calculating, {311, 127}}, {&replace, {363, 146}},
      {&writeError, {311, 219}}, {&settings, {540, 444}}, {&badSector, {353, 146}},   {&openWith, {}}};
  for (const auto& [dialog, size] : dialogs) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    if (!size.isEmpty()) {
      EXPECT_EQ(dialog->size(), size) << dialog->objectName().toStdString();
    }
    ExpectNothingClipped(dialog);
    SaveScreenshot(dialog, dialog->objectName().toStdString());
    // Each dialog is hidden before the next one is shown, so the screenshots and checks see one
    // dialog at a time.
    dialog->hide();
  }
  // The third ShowFile value is shown in field 1072.
  EXPECT_EQ(saving.FieldText(1072), "12 / 240");
  EXPECT_EQ(saving.progressBar()->text(), "37% Completed");
}

}  // namespace
}  // namespace sm::ui
