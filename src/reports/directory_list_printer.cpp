// directory_list_printer.cpp --- the page layout of the printed directory list over a small drawing interface.
#include "reports/directory_list_printer.h"

#include "platform/product.h"
#include "reports/directory_list.h"

namespace sm::reports {

DirectoryListPrinter::~DirectoryListPrinter() {
  if (docOpen_) EndDocument();
}

void DirectoryListPrinter::SelectPrintFont() { font_ = surface_.SelectFixedPitchFont(); }

void DirectoryListPrinter::StartDocument(const std::string& name) {
  SelectPrintFont();
  surface_.StartDocument(name);
  docOpen_ = true;
  lineHeight_ = font_.height + font_.internalLeading;
  topMargin_ = surface_.DotsPerInchY() / 2;
  leftMargin_ = surface_.DotsPerInchX() / 2;
  pageHeight_ = surface_.PageHeight();
  pageWidth_ = surface_.PageWidth();
  nextLineY_ = topMargin_;
}

void DirectoryListPrinter::PrintLine(const std::string& text) {
  if (!pageOpen_ || nextLineY_ > pageHeight_ - topMargin_) {
    if (pageOpen_) surface_.EndPage();
    surface_.StartPage();
    ++pageNumber_;
    nextLineY_ = topMargin_;
    pageOpen_ = true;
    PrintPageHeader();
  }
  surface_.DrawText(leftMargin_, nextLineY_, text, TextAlign::Left);
  nextLineY_ += lineHeight_;
}

void DirectoryListPrinter::EndDocument() {
  if (pageOpen_) surface_.EndPage();
  pageOpen_ = false;
  if (docOpen_) surface_.EndDocument();
  docOpen_ = false;
}

void DirectoryListPrinter::PrintPageHeader() {
  surface_.SaveState();
  surface_.SetTextColor(kBlack);
  surface_.SetPen(kRed, surface_.DotsPerInchX() / 100);
  const int headerY = topMargin_ - 3 * lineHeight_ / 2;
  surface_.DrawText(leftMargin_, headerY, kPrintHeaderText, TextAlign::Left);
  surface_.DrawText(pageWidth_ - leftMargin_, headerY, std::to_string(pageNumber_), TextAlign::Right);
  const int ruleY = topMargin_ - lineHeight_ / 2;
  surface_.DrawLine(leftMargin_, ruleY, pageWidth_ - leftMargin_, ruleY);
  surface_.RestoreState();
}

PrintOutcome PrintDirectoryList(const ext2::FolderTreeModel& tree,
                                const std::function<std::unique_ptr<PrintSurface>()>& askPrinter) {
  if (!WriteDirectoryList(tree, DirectoryListPrintPath(), kPrintLineEnd)) return PrintOutcome::ListNotWritten;
  std::unique_ptr<PrintSurface> surface = askPrinter();
  if (!surface) return PrintOutcome::Cancelled;
  // The lines are printed from the tree rather than split again at the byte 230 of the file: in UTF-8 that
  // byte also begins many characters (U+6000 to U+6FFF), whose names would be cut in two.
  DirectoryListPrinter printer(*surface);
  printer.StartDocument(kAppTitle);
  ForEachDirectoryListLine(tree, [&](const std::string& line) { printer.PrintLine(line); });
  printer.EndDocument();
  return PrintOutcome::Printed;
}

}  // namespace sm::reports
