// balloon_window.cpp --- the balloon's shape, where it goes on the screen, and closing at the next action.
#include "widgets/balloon_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace sm::widgets {
namespace {

constexpr int kPadding = 10;
constexpr int kPointerHeight = 16;
constexpr int kPointerWidth = 16;
constexpr int kPointerOffset = 24;  // from the balloon's left edge to the tip, when the screen allows
constexpr int kRadius = 8;
const QColor kFill(255, 255, 225);
const QColor kBorder(96, 96, 96);

QString WithoutTrailingSpace(QString text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

constexpr Qt::WindowFlags kTopLevelFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

}  // namespace

BalloonWindow::BalloonWindow(QWidget* parent) : QWidget(parent, kTopLevelFlags), owner_(parent) {
  setObjectName("BalloonHelpClass");
  // No translucent background: a window of its own is cut to the balloon by its mask (a translucent one is black
  // around the balloon on a desktop without a compositor), and as a child it paints only the balloon anyway.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

BalloonWindow::~BalloonWindow() {
  if (closeOnAction_) qApp->removeEventFilter(this);
}

QSize BalloonWindow::SizeFor(const QString& text) const {
  const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, kMaxTextWidth, 100000), Qt::TextWordWrap, text);
  return {std::max(bounds.width() + 2 * kPadding, kPointerOffset + kPointerWidth + kRadius),
          bounds.height() + 2 * kPadding + kPointerHeight};
}

void BalloonWindow::ShowOutside(const QRect& area, int x, const QString& text) {
  const int height = SizeFor(WithoutTrailingSpace(text)).height();
  QScreen* screen = QGuiApplication::screenAt(area.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const int bottom = screen ? screen->availableGeometry().bottom() : area.bottom() + height + 1;
  // ShowAt hangs the balloon below a tip with room below it, else above: the tip is placed so that either way
  // the balloon lies outside the area.
  if (area.bottom() + height <= bottom)
    ShowAt(QPoint(x, area.bottom() + 1), text);
  else
    ShowAt(QPoint(x, area.top() - 1), text);
}

void BalloonWindow::ShowAt(const QPoint& tip, const QString& text) {
  text_ = WithoutTrailingSpace(text);
  tip_ = tip;
  const QRect bounds =
      QFontMetrics(font()).boundingRect(QRect(0, 0, kMaxTextWidth, 100000), Qt::TextWordWrap, text_);
  const QSize size = SizeFor(text_);
  const int width = size.width();
  const int height = size.height();

  QScreen* screen = QGuiApplication::screenAt(tip);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(tip - QPoint(2000, 2000), QSize(4000, 4000));
  pointsUp_ = tip.y() + height - 1 <= area.bottom() || tip.y() - height + 1 < area.top();
  int left = tip.x() - kPointerOffset;
  left = std::max(area.left(), std::min(left, area.right() - width + 1));
  const int top = pointsUp_ ? tip.y() : tip.y() - height + 1;
  pointerX_ = tip.x() - left;
  textRect_ = QRect(kPadding, (pointsUp_ ? kPointerHeight : 0) + kPadding, width - 2 * kPadding, bounds.height());
  globalRect_ = QRect(left, top, width, height);
  // Within its owner's window the balloon is drawn by that window, as a child: a window of its own is black
  // wherever it is not painted on a desktop without a compositor. Elsewhere (a menu's balloon) it has a window of
  // its own, cut to the balloon's outline by a mask.
  QWidget* host = owner_ ? owner_->window() : nullptr;
  const bool inside = drawnInOwner_ && host && host->isVisible() &&
                      QRect(host->mapToGlobal(QPoint(0, 0)), host->size()).contains(globalRect_);
  if (inside && (isWindow() || parentWidget() != host)) {
    setParent(host, Qt::Widget);
  } else if (!inside && !isWindow()) {
    setParent(owner_, kTopLevelFlags);
  }
  if (isWindow()) {
    setGeometry(globalRect_);
    setMask(QRegion(Outline().toFillPolygon().toPolygon()));
  } else {
    setGeometry(QRect(parentWidget()->mapFromGlobal(globalRect_.topLeft()), globalRect_.size()));
    clearMask();
  }
  update();
  show();
  raise();
}

QPainterPath BalloonWindow::Outline() const {
  const qreal bodyTop = pointsUp_ ? kPointerHeight : 0;
  const qreal bodyHeight = height() - kPointerHeight;
  QPainterPath body;
  body.addRoundedRect(QRectF(0.5, bodyTop + 0.5, width() - 1.0, bodyHeight - 1.0), kRadius, kRadius);
  // The pointer's base sits on the straight part of the edge; its tip may lean out to reach the point.
  const qreal base = std::clamp<qreal>(pointerX_ - kPointerWidth / 2.0, kRadius, width() - kRadius - kPointerWidth);
  const qreal tipX = std::clamp<qreal>(pointerX_, 0.5, width() - 0.5);
  const qreal edge = pointsUp_ ? bodyTop + 1.0 : bodyTop + bodyHeight - 1.0;
  const qreal tipY = pointsUp_ ? 0.5 : height() - 0.5;
  QPainterPath pointer;
  pointer.moveTo(base, edge);
  pointer.lineTo(tipX, tipY);
  pointer.lineTo(base + kPointerWidth, edge);
  pointer.closeSubpath();
  return body.united(pointer).simplified();
}

void BalloonWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = Outline();
  painter.fillPath(shape, kFill);
  painter.setPen(QPen(kBorder, 1.0));
  painter.drawPath(shape);
  painter.setPen(Qt::black);
  painter.drawText(textRect_, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

void BalloonWindow::CloseOnNextAction(QWidget* anchor) {
  anchor_ = anchor;
  setAttribute(Qt::WA_DeleteOnClose);
  if (!closeOnAction_) qApp->installEventFilter(this);
  closeOnAction_ = true;
}

bool BalloonWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!closeOnAction_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate: Dismiss(); break;
    case QEvent::Leave:
    case QEvent::Hide:
      if (watched == anchor_) Dismiss();
      break;
    case QEvent::MouseMove: {
      const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      if (!anchor_ || !QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()).contains(at)) Dismiss();
      break;
    }
    default: break;
  }
  return false;
}

void BalloonWindow::Dismiss() {
  closeOnAction_ = false;
  qApp->removeEventFilter(this);
  close();
}

}  // namespace sm::widgets
