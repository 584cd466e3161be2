// qt_print_surface.h --- the directory list's printer pages drawn with QPainter on a QPrinter.
#pragma once

#include <QPainter>
#include <QPrinter>

#include <memory>

#include "reports/directory_list_printer.h"

namespace sm::ui {

// Owns the printer and draws every page with one QPainter on it. SelectFixedPitchFont may be
// called before StartDocument, and the painter is active only from StartDocument to EndDocument or
// destruction. StartPage starts a new printer page on every call but the first.
class QtPrintSurface : public reports::PrintSurface {
 public:
  // Takes the printer the print dialog set up.
  explicit QtPrintSurface(std::unique_ptr<QPrinter> printer);
  ~QtPrintSurface() override;

  reports::PrintFontMetrics SelectFixedPitchFont() override;
  int DotsPerInchX() const override;
  int DotsPerInchY() const override;
  int PageWidth() const override;
  int PageHeight() const override;
  void StartDocument(const std::string& name) override;
  void EndDocument() override;
  void StartPage() override;
  void EndPage() override;
  void SaveState() override { painter_.save(); }
  void RestoreState() override { painter_.restore(); }
  void SetTextColor(uint32_t rgb) override;
  void SetPen(uint32_t rgb, int width) override;
  void DrawText(int x, int y, const std::string& text, reports::TextAlign align) override;
  void DrawLine(int x1, int y1, int x2, int y2) override { painter_.drawLine(x1, y1, x2, y2); }

 private:
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  // Set again by StartDocument, so the first StartPage of each document draws on the page the
  // painter opened.
  bool firstPage_ = true;
  // Only DrawText uses it, inside save and restore, so the pen set by SetPen for lines is kept.
  QColor textColor_ = Qt::black;
  // The font picked before the painter is active; StartDocument sets it once painting begins.
  QFont pendingFont_;
};

}  // namespace sm::ui
