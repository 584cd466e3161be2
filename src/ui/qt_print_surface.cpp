// qt_print_surface.cpp --- QPrinter pages for the directory list printer.
#include "ui/qt_print_surface.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace sm::ui {
namespace {
QColor ColorOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

QtPrintSurface::QtPrintSurface(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}

QtPrintSurface::~QtPrintSurface() {
  if (painter_.isActive()) painter_.end();
}

reports::PrintFontMetrics QtPrintSurface::SelectFixedPitchFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  // Printed text must come back from the page as written, without ligatures.
  font.setStyleStrategy(QFont::PreferNoShaping);
  if (painter_.isActive()) painter_.setFont(font);
  pendingFont_ = font;
  QFontMetrics metrics(font, printer_.get());
  return {metrics.height(), metrics.leading() > 0 ? metrics.leading() : metrics.height() / 8};
}

int QtPrintSurface::DotsPerInchX() const { return printer_->logicalDpiX(); }
int QtPrintSurface::DotsPerInchY() const { return printer_->logicalDpiY(); }
int QtPrintSurface::PageWidth() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).width(); }
int QtPrintSurface::PageHeight() const {
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

void QtPrintSurface::StartDocument(const std::string& name) {
  printer_->setDocName(QString::fromStdString(name));
  painter_.begin(printer_.get());
  painter_.setFont(pendingFont_);
  firstPage_ = true;
}

void QtPrintSurface::EndDocument() {
  if (painter_.isActive()) painter_.end();
}

void QtPrintSurface::StartPage() {
  // QPainter starts on the first page; every later page is asked for.
  if (!firstPage_) printer_->newPage();
  firstPage_ = false;
}

void QtPrintSurface::EndPage() {}

void QtPrintSurface::SetTextColor(uint32_t rgb) { textColor_ = ColorOf(rgb); }

void QtPrintSurface::SetPen(uint32_t rgb, int width) { painter_.setPen(QPen(ColorOf(rgb), width)); }

void QtPrintSurface::DrawText(int x, int y, const std::string& text, reports::TextAlign align) {
  painter_.save();
  painter_.setPen(textColor_);
  const QString t = QString::fromStdString(text);
  const QFontMetrics metrics = painter_.fontMetrics();
  const int left = align == reports::TextAlign::Right ? x - metrics.horizontalAdvance(t) : x;
  // The drawing interface gives the top of the text; QPainter draws from the baseline.
  painter_.drawText(left, y + metrics.ascent(), t);
  painter_.restore();
}

}  // namespace sm::ui
