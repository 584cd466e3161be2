// save_dialogs.cpp --- the five dialogs of a save run, laid out from their templates.
#include "ui/save_dialogs.h"

#include <QCoreApplication>
#include <QFrame>
#include <cstring>

#include "platform/product.h"
#include "widgets/dialog_units.h"
#include "wizard/save_run_messages.h"

namespace sm::ui {
namespace {

using widgets::DluSize;
using widgets::PlaceControl;

// A caption or field label, placed in dialog units. SavingDialog later finds its fields by the
// object name control<id>; captions pass 0.
QLabel* Static(QWidget* parent, const QString& text, int id, int x, int y, int width, int height) {
  return PlaceControl(new QLabel(text, parent), id, x, y, width, height);
}

// Auto-default is off, so Enter activates only the button marked as default, not whichever button
// has focus.
QPushButton* Button(QWidget* parent, const QString& text, int id, int x, int y, int width = 50, int height = 14) {
  auto* button = PlaceControl(new QPushButton(text, parent), id, x, y, width, height);
  button->setAutoDefault(false);
  return button;
}

// A sunken horizontal frame two dialog units high, drawn as an etched separator.
void EtchedLine(QWidget* parent, int x, int y, int width) {
  auto* line = PlaceControl(new QFrame(parent), 0, x, y, width, 2);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
}

// Application modal, so no other window of the program takes input while the dialog is up. The
// size is fixed and given in dialog units.
void SetUpDialog(QDialog* dialog, int resource, const char* title, int width, int height) {
  dialog->setObjectName(QStringLiteral("dialog%1").arg(resource));
  dialog->setWindowTitle(QString::fromUtf8(title));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setFixedSize(DluSize(width, height));
}

}  // namespace

// --- File Saving ------------------------------------------------------------------------------------------------

FileSavingDialog::FileSavingDialog(QWidget* parent, std::function<void()> openSettings) : QDialog(parent) {
  SetUpDialog(this, 154, "File Saving", 230, 115);
  Static(this, "Enter Path for Saving or Click on Browse Button", 0, 12, 12, 206, 10);
  edit_ = PlaceControl(new widgets::BrowseEdit(this), 1005, 12, 28, 206, 14);
  edit_->SetFolderPrompt(kCopyFolderPrompt);
  edit_->lineEdit()->setMaxLength(1024);
  EtchedLine(this, 7, 58, 216);
  // The buttons take the default size of 50 by 14 dialog units.
  QPushButton* settings = Button(this, "&Settings", 1130, 12, 84);
  QPushButton* ok = Button(this, "&OK", 1, 112, 84);
  QPushButton* cancel = Button(this, "&Cancel", 2, 168, 84);
  ok->setDefault(true);
  // The callback is moved into the connection; when it is empty, Settings does nothing.
  connect(settings, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
    if (openSettings) openSettings();
  });
  // The path is read only on OK. OK is the default, so Enter also takes it.
  connect(ok, &QPushButton::clicked, this, [this] {
    destination_ = edit_->text().toStdString();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Cleared on every call, so an earlier answer never comes back. Cancel, closing the dialog and an
// OK with an empty edit all return an empty string, so a caller cannot tell them apart.
std::string FileSavingDialog::AskDestination() {
  destination_.clear();
  edit_->setText(QString());
  edit_->setFocus();
  if (exec() != QDialog::Accepted) destination_.clear();
  return destination_;
}

// --- Saving -----------------------------------------------------------------------------------------------------

SavingDialog::SavingDialog(QWidget* parent, recovery::CopyOutJob& job) : QDialog(parent), job_(job) {
  SetUpDialog(this, 155, "Saving", 380, 226);
  struct Row {
    const char* caption;
    int field;
    int y;
  };
  // Every caption ends in its colon and none starts with a space, so they line up.
  const Row rows[] = {{"File Name :", 1071, 14},
                      {"File Path :", 1075, 32},
                      {"Total Files Recovered :", 1072, 50},
                      {"Recovered Current File :", 1074, 68},
                      {"Total Data Recovered :", 0, 86},
                      {"Time Remaining :", 1146, 104},
                      {"Time Elapsed :", 1147, 122}};
  // A row with field 0 gets its caption only; its value is built from the separate labels below.
  for (const Row& row : rows) {
    Static(this, row.caption, 0, 12, row.y, 104, 10);
    if (row.field != 0) Static(this, QString(), row.field, 120, row.y, 248, 10);
  }
  // Megabytes done, right aligned against the slash, followed by the total (1144).
  Static(this, QString(), 1143, 120, 86, 60, 10)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Static(this, "/", 0, 184, 86, 8, 10)->setAlignment(Qt::AlignCenter);
  Static(this, QString(), 1144, 196, 86, 60, 10);
  // The name and the path come from the recovered disk. Plain text keeps a name that looks like
  // markup from being rendered as rich text.
  for (int id : {1071, 1075}) findChild<QLabel*>(QStringLiteral("control%1").arg(id))->setTextFormat(Qt::PlainText);
  progress_ = PlaceControl(new widgets::TextProgressBar(this), 1145, 12, 146, 356, 14);
  EtchedLine(this, 7, 176, 366);
  QPushButton* stop = Button(this, "&Stop", 1, 262, 192);
  QPushButton* skip = Button(this, "S&kip", 1002, 318, 192);
  stop->setDefault(true);
  // Stop and Skip only set flags on the job for the worker to read; the dialog is closed by the
  // worker's end, not by these buttons.
  connect(stop, &QPushButton::clicked, this, [this] { job_.saveStopRequested = true; });
  connect(skip, &QPushButton::clicked, this, [this] { job_.skipCurrentFile = true; });
}

void SavingDialog::Run(WorkerRunner& workers, std::function<void()> body) {
  // The worker's last function closes the dialog with Accepted, which ends the exec below. The
  // middle one asks the job to stop.
  const WorkerId worker =
      workers.Start({std::move(body), [this] { job_.saveStopRequested = true; }, [this] { done(QDialog::Accepted); }});
  exec();
  // The loop ends with the worker, unless the application is quitting. Then the worker is asked to stop and
  // waited for while events are still delivered: it may be waiting for an answer from this thread.
  if (workers.Running(worker)) {
    // The stop flag is the one the Stop button sets, so the worker takes the usual way out.
    job_.saveStopRequested = true;
    workers.Wait(worker);
  }
}

// An id with no matching label is ignored without error.
void SavingDialog::SetField(int id, const std::string& text) {
  if (auto* label = findChild<QLabel*>(QStringLiteral("control%1").arg(id)))
    label->setText(QString::fromStdString(text));
}

QString SavingDialog::FieldText(int id) const {
  auto* label = findChild<QLabel*>(QStringLiteral("control%1").arg(id));
  return label ? label->text() : QString();
}

void SavingDialog::ShowFile(const recovery::SavingFileFields& fields) {
  SetField(1071, fields.fileName);
  SetField(1075, fields.folderPath);
  SetField(1072, fields.filesText);
}

void SavingDialog::ShowProgress(const recovery::SavingProgressFields& fields) {
  SetField(1074, fields.fileBytesText);
  // The percentage is clamped, so a reported 130 shows as 100; the caption text is shown exactly
  // as given.
  progress_->SetPosition(static_cast<qint64>(std::min<uint64_t>(fields.percent, 100)));
  progress_->SetCaption(QString::fromStdString(fields.percentText));
  SetField(1143, fields.megabytesDone);
  SetField(1144, fields.megabytesTotal);
  // A time that is not given leaves the label's earlier text in place.
  if (fields.timeRemaining) SetField(1146, *fields.timeRemaining);
  if (fields.timeElapsed) SetField(1147, *fields.timeElapsed);
}

// --- Calculating File Size --------------------------------------------------------------------------------------

CalculatingDialog::CalculatingDialog(QWidget* parent, recovery::CopyOutJob& job) : QDialog(parent), job_(job) {
  SetUpDialog(this, 184, "Calculating File Size", 207, 78);
  Static(this, "Calculating File Size. Please Wait...", 0, 12, 10, 183, 10);
  Static(this, "Total Files :", 0, 12, 28, 56, 10);
  count_ = Static(this, "0", 1141, 70, 28, 120, 10);
  // The caption keeps its trailing space as written.
  stop_ = Button(this, "Stop ", 1, 78, 52);
  stop_->setDefault(true);
  connect(stop_, &QPushButton::clicked, this, &CalculatingDialog::Stop);
}

void CalculatingDialog::ShowCount(uint64_t filesTotal) { count_->setText(QString::number(filesTotal)); }

// While the stop question is open, the dialog is not closed underneath it; Stop closes it once the
// question is answered.
void CalculatingDialog::CountingEnded() {
  counting_ = false;
  if (!asking_) done(QDialog::Accepted);
}

// A second click while asking is ignored. Once counting has ended, Stop simply rejects. Otherwise
// the button is disabled while the user confirms.
void CalculatingDialog::Stop() {
  if (asking_) return;
  if (!counting_) {
    done(QDialog::Rejected);
    return;
  }
  stop_->setEnabled(false);
  asking_ = true;
  const bool stopped = wizard::ConfirmStopCounting(job_);
  asking_ = false;
  // Counting may end while the question is open; CountingEnded then only clears the flag, so the
  // dialog is closed here instead.
  if (stopped || !counting_) {
    done(QDialog::Rejected);
    return;
  }
  // The user chose to keep counting, so Stop can be pressed again.
  stop_->setEnabled(true);
}

// --- Replace File Confirmation ----------------------------------------------------------------------------------

ReplaceDialog::ReplaceDialog(QWidget* parent) : QDialog(parent) {
  SetUpDialog(this, 180, "Replace File Confirmation", 242, 90);
  QLabel* text = Static(this, wizard::kReplaceQuestion, 1137, 12, 12, 218, 28);
  text->setWordWrap(true);
  using recovery::ReplacePolicy;
  struct Choice {
    const char* caption;
    int id;
    ReplacePolicy answer;
  };
  const Choice choices[] = {{"&Yes", 1, ReplacePolicy::ReplaceYes},
                            {"Yes to &All", 1139, ReplacePolicy::ReplaceYesToAll},
                            {"&No", 2, ReplacePolicy::ReplaceNo},
                            {"No &to All", 1138, ReplacePolicy::ReplaceNoToAll}};
  // Four buttons of 50 units with 6-unit gaps, at x = 12, 68, 124 and 180.
  int x = 12;
  for (const Choice& choice : choices) {
    QPushButton* button = Button(this, choice.caption, choice.id, x, 62, 50);
    x += 56;
    // Only Yes (id 1) is the default, so Enter replaces just this one file.
    if (choice.id == 1) button->setDefault(true);
    const ReplacePolicy answer = choice.answer;
    // The answer is copied into the lambda, so each button keeps its own choice after the loop.
    connect(button, &QPushButton::clicked, this, [this, answer] {
      answer_ = answer;
      accept();
    });
  }
}

// Escape and closing the window both count as No for this file only, not as No to All.
void ReplaceDialog::reject() {
  answer_ = recovery::ReplacePolicy::ReplaceNo;
  QDialog::reject();
}

recovery::ReplacePolicy ReplaceDialog::Ask() {
  // Reset on each call, so a reused dialog never returns the previous answer.
  answer_ = recovery::ReplacePolicy::ReplaceNo;
  exec();
  return answer_;
}

// --- Error Writing Destination ----------------------------------------------------------------------------------

WriteErrorDialog::WriteErrorDialog(QWidget* parent, const std::string& fullPath, int error) : QDialog(parent) {
  // Below the text, the file that could not be written and why, so the user knows which one and what to mend.
  SetUpDialog(this, 185, "Error Writing Destination", 207, 135);
  QLabel* text = Static(this, wizard::kWriteErrorText, 1148, 12, 10, 183, 52);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QString detail = QString::fromStdString(fullPath);
  // When the error number is non-zero, its text is added in parentheses on a second line below the
  // path.
  if (error != 0) detail += QStringLiteral("\n(%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
  QLabel* file = Static(this, QString(), 1149, 12, 62, 183, 28);
  file->setTextFormat(Qt::PlainText);
  file->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The tooltip keeps the whole path, even when the label has to shorten it.
  file->setToolTip(QString::fromStdString(fullPath));
  // A long path is shortened in its middle, where it says least.
  const QStringList lines = detail.split('\n');
  QStringList shown;
  // Each line is shortened on its own to the label's 183 units, so the error line is kept even
  // when the path is long.
  for (const QString& line : lines) shown << file->fontMetrics().elidedText(line, Qt::ElideMiddle, widgets::DluX(183));
  file->setText(shown.join('\n'));
  QPushButton* abort = Button(this, "&Abort", 1, 44, 108);
  QPushButton* skip = Button(this, "&Skip", 2, 112, 108);
  abort->setDefault(true);
  connect(abort, &QPushButton::clicked, this, [this] {
    answer_ = recovery::WriteErrorAnswer::Abort;
    accept();
  });
  connect(skip, &QPushButton::clicked, this, &WriteErrorDialog::reject);
}

// Skip, Escape and closing the window all give Skip; only the Abort button gives Abort.
void WriteErrorDialog::reject() {
  answer_ = recovery::WriteErrorAnswer::Skip;
  QDialog::reject();
}

recovery::WriteErrorAnswer WriteErrorDialog::Ask() {
  // Reset on each call, so a reused dialog never returns the previous answer.
  answer_ = recovery::WriteErrorAnswer::Skip;
  exec();
  return answer_;
}

}  // namespace sm::ui
