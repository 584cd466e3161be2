// balloon_window.h --- BalloonWindow: a balloon-shaped help window whose pointer touches a point on the screen.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace sm::widgets {

class BalloonWindow : public QWidget {
  Q_OBJECT
 public:
  // The longest a line of text may grow before it wraps, in pixels.
  static constexpr int kMaxTextWidth = 300;

  explicit BalloonWindow(QWidget* parent = nullptr);
  ~BalloonWindow() override;

  // Shows `text` (trailing line breaks and spaces dropped) with the pointer's tip at `tip` (global coordinates).
  // The balloon hangs below the point, or above it when the screen has no room below, and is kept on the screen.
  void ShowAt(const QPoint& tip, const QString& text);
  // Shows `text` pointing at `area` (global coordinates) from below it at `x`, or from above it when the screen has
  // no room below: the balloon never covers the area, so the control under the pointer stays in view.
  void ShowOutside(const QRect& area, int x, const QString& text);
  // Closes the balloon, deleting it, at the user's next key press, click or wheel turn anywhere in the program, or
  // when the pointer leaves `anchor` or the anchor is hidden.
  void CloseOnNextAction(QWidget* anchor);

  QString text() const { return text_; }
  // Lets the balloon be drawn inside its owner's window when it fits there (a window of its own is black around
  // the balloon on a desktop without a compositor). Not for balloons that must stay above other windows (menus).
  void SetDrawnInOwnerWindow(bool drawn) { drawnInOwner_ = drawn; }
  // Where the balloon is, in global coordinates, whether it is drawn as a window of its own or inside its owner's.
  QRect globalRect() const { return globalRect_; }
  // The point the pointer touches, in global coordinates.
  QPoint tip() const { return tip_; }
  bool pointsUp() const { return pointsUp_; }
  QWidget* anchor() const { return anchor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Dismiss();
  // The balloon's outline (body and pointer) in its own coordinates.
  QPainterPath Outline() const;
  // The balloon's size for `text`.
  QSize SizeFor(const QString& text) const;

  QString text_;
  QPoint tip_;
  QRect textRect_;
  bool pointsUp_ = true;
  int pointerX_ = 0;  // where the pointer meets the body, in the balloon's own coordinates
  bool closeOnAction_ = false;
  QPointer<QWidget> anchor_;
  QPointer<QWidget> owner_;  // the widget given at construction, in whose window the balloon may be drawn
  QRect globalRect_;
  bool drawnInOwner_ = false;
};

}  // namespace sm::widgets
