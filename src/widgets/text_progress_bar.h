// text_progress_bar.h --- a progress bar that shows a caption of its owner's choosing ("45% Completed").
#pragma once

#include <QProgressBar>

namespace sm::widgets {

// The position runs 0..100; a value above 100 (totals counted only in part) fills the bar while the caption
// still says what it is.
class TextProgressBar : public QProgressBar {
 public:
  explicit TextProgressBar(QWidget* parent = nullptr);
  void SetPosition(qint64 percent);
  void SetCaption(const QString& caption);
  QString caption() const { return caption_; }

 private:
  QString caption_;
};

}  // namespace sm::widgets
