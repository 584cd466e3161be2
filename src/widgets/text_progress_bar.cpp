// text_progress_bar.cpp --- the caption drawn centred in the bar.
#include "widgets/text_progress_bar.h"

#include <algorithm>

namespace sm::widgets {

TextProgressBar::TextProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setAlignment(Qt::AlignCenter);
  setTextVisible(true);
  SetCaption(QString());
}

void TextProgressBar::SetPosition(qint64 percent) {
  setValue(static_cast<int>(std::clamp<qint64>(percent, 0, 100)));
}

void TextProgressBar::SetCaption(const QString& caption) {
  caption_ = caption;
  // The bar's placeholders (%p, %v, %m) never occur in the captions used: "45% Completed" shows as it is.
  setFormat(caption);
}

}  // namespace sm::widgets
