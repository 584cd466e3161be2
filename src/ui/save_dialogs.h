// save_dialogs.h --- the dialogs of a save run: File Saving, Saving, Calculating File Size, Replace File
// Confirmation and Error Writing Destination.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>

#include "recovery/copy_out_job.h"
#include "ui/worker_runner.h"
#include "widgets/browse_edit.h"
#include "widgets/text_progress_bar.h"

namespace sm::ui {

inline constexpr const char* kCopyFolderPrompt = "Please specify a folder for Copying...";

// "File Saving" (154): the destination folder, typed or browsed. The edit starts empty every time.
class FileSavingDialog : public QDialog {
 public:
  // `openSettings` runs for the "&Settings" button; the dialog stays open meanwhile.
  FileSavingDialog(QWidget* parent, std::function<void()> openSettings);
  // Shows the dialog modally. The folder as typed (at most 1024 characters); empty after Cancel, Escape, the
  // close box, or OK with an empty edit.
  std::string AskDestination();
  widgets::BrowseEdit* folderEdit() const { return edit_; }

 private:
  widgets::BrowseEdit* edit_;
  std::string destination_;
};

// "Saving" (155): the copy's progress, with Stop and Skip. The copy runs on a worker while the dialog is up; the
// dialog closes when that worker has finished, never before: Escape and the close box do nothing, and Stop only
// asks the worker to end after its current block.
class SavingDialog : public QDialog {
 public:
  SavingDialog(QWidget* parent, recovery::CopyOutJob& job);
  // Shows the dialog, runs `body` on a worker of `workers` and returns once it has finished.
  void Run(WorkerRunner& workers, std::function<void()> body);

  void ShowFile(const recovery::SavingFileFields& fields);
  void ShowProgress(const recovery::SavingProgressFields& fields);
  // Field `id` (1071 … 1147), for tests.
  QString FieldText(int id) const;
  widgets::TextProgressBar* progressBar() const { return progress_; }

 protected:
  void reject() override {}

 private:
  void SetField(int id, const std::string& text);

  recovery::CopyOutJob& job_;
  widgets::TextProgressBar* progress_;
};

// "Calculating File Size" (184): the running file count while the copy worker counts the selection. Stop (and
// Escape, and the close box) asks whether to end the counting; the copy then starts with the totals so far.
// The count never runs on beside the copy: it is the copy worker's own first step.
class CalculatingDialog : public QDialog {
 public:
  CalculatingDialog(QWidget* parent, recovery::CopyOutJob& job);
  void ShowCount(uint64_t filesTotal);
  // The count has ended: closes now, or as soon as an open stop question has been answered.
  void CountingEnded();
  QString CountText() const { return count_->text(); }

 protected:
  void reject() override { Stop(); }

 private:
  void Stop();

  recovery::CopyOutJob& job_;
  QLabel* count_;
  QPushButton* stop_;
  bool counting_ = true;
  bool asking_ = false;
};

// "Replace File Confirmation" (180): Yes, No (also Escape and the close box), Yes to All, No to All.
class ReplaceDialog : public QDialog {
 public:
  explicit ReplaceDialog(QWidget* parent);
  recovery::ReplacePolicy Ask();

 protected:
  void reject() override;

 private:
  recovery::ReplacePolicy answer_ = recovery::ReplacePolicy::ReplaceNo;
};

// "Error Writing Destination" (185): Abort ends the run after this file; Skip (also Escape and the close box)
// goes on with the next.
class WriteErrorDialog : public QDialog {
 public:
  // `fullPath` and `error` (an errno) name the file and the reason below the text; empty and 0 name none.
  explicit WriteErrorDialog(QWidget* parent, const std::string& fullPath = {}, int error = 0);
  recovery::WriteErrorAnswer Ask();

 protected:
  void reject() override;

 private:
  recovery::WriteErrorAnswer answer_ = recovery::WriteErrorAnswer::Skip;
};

}  // namespace sm::ui
