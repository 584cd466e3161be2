// directory_list_printer.h --- the page layout of the printed directory list over a small drawing interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ext2/folder_tree.h"

namespace sm::reports {

struct PrintFontMetrics {
  int height = 0;           // character height
  int internalLeading = 0;  // the font's internal leading
};

enum class TextAlign { Left, Right };

// A printer page in device units, as the print dialog hands it out. The GUI implements it over QPrinter and
// QPainter; tests record the calls, so the layout and the page breaks are checked without a printer.
class PrintSurface {
 public:
  virtual ~PrintSurface() = default;
  // Selects the system's fixed-pitch font and returns its metrics.
  virtual PrintFontMetrics SelectFixedPitchFont() = 0;
  virtual int DotsPerInchX() const = 0;
  virtual int DotsPerInchY() const = 0;
  // The printable area.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual void StartDocument(const std::string& name) = 0;
  virtual void EndDocument() = 0;
  virtual void StartPage() = 0;
  virtual void EndPage() = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  virtual void SetTextColor(uint32_t rgb) = 0;
  virtual void SetPen(uint32_t rgb, int width) = 0;
  // Right-aligned text ends at x.
  virtual void DrawText(int x, int y, const std::string& text, TextAlign align) = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
};

inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr const char* kPrintHeaderText = "Salvagemeister Log";

// One print job: lines flow down the page from half an inch below the top of the printable area and a new page,
// with its header, begins when the next line would come within half an inch of the bottom.
class DirectoryListPrinter {
 public:
  explicit DirectoryListPrinter(PrintSurface& surface) : surface_(surface) {}
  // Ends the document when it is still open.
  virtual ~DirectoryListPrinter();
  DirectoryListPrinter(const DirectoryListPrinter&) = delete;
  DirectoryListPrinter& operator=(const DirectoryListPrinter&) = delete;

  // Selects the font, starts the document and takes the metrics and sizes.
  void StartDocument(const std::string& name);
  void PrintLine(const std::string& text);
  // Ends the open page, if any, and the document.
  void EndDocument();

  int pageNumber() const { return pageNumber_; }

 protected:
  // The header above the first line of each page: "Salvagemeister Log", the page number and a red rule.
  virtual void PrintPageHeader();
  virtual void SelectPrintFont();

  PrintSurface& surface_;
  PrintFontMetrics font_;
  int lineHeight_ = 0;
  int topMargin_ = 0;  // also the bottom margin
  int leftMargin_ = 0;
  int pageHeight_ = 0;
  int pageWidth_ = 0;
  int nextLineY_ = 0;
  int pageNumber_ = 0;
  bool pageOpen_ = false;
  bool docOpen_ = false;
};

enum class PrintOutcome { Printed, ListNotWritten, Cancelled };

// The Print command: writes "C:\TreeStructPrint.dat", asks for a printer (`askPrinter` returns null when the
// dialog is cancelled) and prints every folder line. Nothing is printed when the file cannot be written.
PrintOutcome PrintDirectoryList(const ext2::FolderTreeModel& tree,
                                const std::function<std::unique_ptr<PrintSurface>()>& askPrinter);

}  // namespace sm::reports
