// Tests of the directory list: its lines, both file encodings, and the printed page layout.
#include "reports/directory_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/fixture_env.h"
#include "reports/directory_list_printer.h"

namespace sm::reports {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the lines in the order the callback delivers them, without any line end, so the content
// can be checked apart from either encoding.
std::vector<std::string> Lines(const ext2::FolderTreeModel& tree) {
  std::vector<std::string> lines;
  ForEachDirectoryListLine(tree, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

// Root > home > user > docs, Root > etc.
ext2::FolderTreeModel ExampleTree() {
  // InsertChild returns the new item's handle, which lets the nested call add docs under user in
  // one step.
  ext2::FolderTreeModel tree;
  const TreeItemHandle root = tree.Reset("Root");
  const TreeItemHandle home = tree.InsertChild(root, "home");
  tree.InsertChild(tree.InsertChild(home, "user"), "docs");
  tree.InsertChild(root, "etc");
  return tree;
}

class DirectoryListTest : public ::testing::Test {
 protected:
  sm::testing::TestEnvironment env_;
};

TEST_F(DirectoryListTest, ExampleTreeGivesFourLinesInBothEncodings) {
  const ext2::FolderTreeModel tree = ExampleTree();
  EXPECT_EQ(Lines(tree), (std::vector<std::string>{"Root-> home", "home-> user", "home\\user-> docs", "Root-> etc"}));

  // The same lines go to both files; only the line end differs.
  ASSERT_TRUE(WriteDirectoryList(tree, DirectoryListViewPath(), kViewLineEnd));
  ASSERT_TRUE(WriteDirectoryList(tree, DirectoryListPrintPath(), kPrintLineEnd));
  // The view file lands in a C folder under the environment's root.
  EXPECT_EQ(DirectoryListViewPath(), env_.root() + "/C/TreeStructView.txt");
  EXPECT_EQ(ReadText(DirectoryListViewPath()), "Root-> home\r\nhome-> user\r\nhome\\user-> docs\r\nRoot-> etc\r\n");
  // The print encoding closes every line, the last one included, with byte 0xE6.
  EXPECT_EQ(ReadText(DirectoryListPrintPath()), "Root-> home\xE6home-> user\xE6home\\user-> docs\xE6Root-> etc\xE6");
}

TEST_F(DirectoryListTest, EmptyRootGivesAnEmptyFileEvenOverAnOldList) {
  // An old list is written first, so the check proves that the rewrite truncates it.
  ASSERT_TRUE(WriteDirectoryList(ExampleTree(), DirectoryListViewPath(), kViewLineEnd));
  ext2::FolderTreeModel empty;
  empty.Reset("Root");
  ASSERT_TRUE(WriteDirectoryList(empty, DirectoryListViewPath(), kViewLineEnd));
  // A root with no children writes no line at all, leaving zero bytes.
  EXPECT_EQ(std::filesystem::file_size(DirectoryListViewPath()), 0u);
}

TEST_F(DirectoryListTest, ParentPartRules) {
  ext2::FolderTreeModel tree;
  const TreeItemHandle top = tree.Reset("Partition 1");
  const TreeItemHandle arrow = tree.InsertChild(top, "a-> b");
  tree.InsertChild(arrow, "c");
  const TreeItemHandle slash = tree.InsertChild(top, "x\\");
  tree.InsertChild(tree.InsertChild(slash, "y"), "z");
  const TreeItemHandle named = tree.InsertChild(top, "Partitions");
  tree.InsertChild(named, "inner");
  // The top item's text starts with "Partition", so each of its children gets "Root Directory " in
  // place of the parent part.
  EXPECT_EQ(Lines(tree), (std::vector<std::string>{
                             "Root Directory -> a-> b",  // the top item's text begins with "Partition"
                             "a-> b-> c",                // "-> " in a name is written unchanged
                             "Root Directory -> x\\", "x\\-> y",
                             "x\\y-> z",  // an ancestor ending in a backslash gets no second one
                             "Root Directory -> Partitions",
                             "Root Directory -> inner",  // so does a parent path beginning with "Partition"
                         }));
}

TEST_F(DirectoryListTest, FileThatCannotBeCreatedGivesNoList) {
  // When the file cannot be created, the write reports false.
  EXPECT_FALSE(WriteDirectoryList(ExampleTree(), env_.File("no/such/folder/list.txt"), kViewLineEnd));
}

// Records the drawing calls of a print job on a page of 100 dots per inch.
class RecordingSurface : public PrintSurface {
 public:
  PrintFontMetrics SelectFixedPitchFont() override {
    calls.push_back("font");
    return {10, 2};  // lines 12 dots apart
  }
  // The two axes have different resolutions, so the test can tell which axis each margin and the
  // pen width come from.
  int DotsPerInchX() const override { return 200; }
  int DotsPerInchY() const override { return 100; }
  int PageWidth() const override { return 1000; }
  // With the 50-dot bottom margin, body lines may start from y 50 up to below 150.
  int PageHeight() const override { return 200; }
  void StartDocument(const std::string& name) override { calls.push_back("doc " + name); }
  void EndDocument() override { calls.push_back("enddoc"); }
  void StartPage() override { calls.push_back("page"); }
  void EndPage() override { calls.push_back("endpage"); }
  void SaveState() override { calls.push_back("save"); }
  void RestoreState() override { calls.push_back("restore"); }
  void SetTextColor(uint32_t rgb) override { calls.push_back("color " + std::to_string(rgb)); }
  void SetPen(uint32_t rgb, int width) override {
    calls.push_back("pen " + std::to_string(rgb) + " " + std::to_string(width));
  }
  // Right-aligned text is logged as "rtext", so the record shows the page number's alignment.
  void DrawText(int x, int y, const std::string& text, TextAlign align) override {
    calls.push_back((align == TextAlign::Left ? "text " : "rtext ") + std::to_string(x) + "," + std::to_string(y) +
                    " " + text);
  }
  void DrawLine(int x1, int y1, int x2, int y2) override {
    calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
                    std::to_string(y2));
  }
  // Every call, in the order the printer made it; the tests compare the whole list.
  std::vector<std::string> calls;
};

// The line height is 10 + 2 = 12 dots, so the header text sits at 50 - 18 = 32 and the rule at 50
// - 6 = 44. The right edge is 1000 - 100 = 900, where the page number is right-aligned.
std::vector<std::string> Header(int page) {
  // Margins: 100 dpi / 2 = 50 from the top, 200 dpi / 2 = 100 from the left; the header line sits 1.5 lines
  // above the first body line, the rule half a line above it, in a red pen 200 / 100 = 2 wide.
  return {"save",
          "color 0",
          "pen 16711680 2",
          "text 100,32 Salvagemeister Log",
          "rtext 900,32 " + std::to_string(page),
          "line 100,44-900,44",
          "restore"};
}

TEST(DirectoryListPrinterTest, PageBreaksExactlyWhenAPageIsFull) {
  // Body lines at 50, 62, ... 146: nine fit above 200 - 50; the tenth starts page 2.
  for (int lineCount : {9, 10}) {
    SCOPED_TRACE(lineCount);
    RecordingSurface surface;
    {
      // The printer lives in its own block, so its destructor, which ends the document, runs
      // before the calls are compared.
      DirectoryListPrinter printer(surface);
      printer.StartDocument("Salvagemeister For Linux");
      for (int i = 0; i < lineCount; ++i) printer.PrintLine("line" + std::to_string(i));
      // By the time PrintLine returns, the tenth line has already opened page 2.
      EXPECT_EQ(printer.pageNumber(), lineCount == 9 ? 1 : 2);
    }  // the destructor ends the document
    // The font is chosen before the document opens, and the first page starts at once with its
    // header.
    std::vector<std::string> expected = {"font", "doc Salvagemeister For Linux", "page"};
    for (const auto& c : Header(1)) expected.push_back(c);
    // Body lines start at the left margin, x 100, one every 12 dots from y 50.
    for (int i = 0; i < 9; ++i)
      expected.push_back("text 100," + std::to_string(50 + 12 * i) + " line" + std::to_string(i));
    if (lineCount == 10) {
      expected.push_back("endpage");
      expected.push_back("page");
      for (const auto& c : Header(2)) expected.push_back(c);
      // The line that moved takes the first body position, y 50, on the new page.
      expected.push_back("text 100,50 line9");
    }
    // The last page is closed before the document is.
    expected.push_back("endpage");
    expected.push_back("enddoc");
    EXPECT_EQ(surface.calls, expected);
  }
}

// Shares DirectoryListTest's environment, where the list files are written.
class PrintCommandTest : public DirectoryListTest {};

TEST_F(PrintCommandTest, PrintsEveryLineAndNothingForAnEmptyRoot) {
  ext2::FolderTreeModel tree = ExampleTree();
  // A UTF-8 name whose bytes include 230 (U+6587 is E6 96 87) stays one line.
  tree.InsertChild(tree.topItem(), "\xE6\x96\x87");
  // The surface belongs to the job and dies with it; it leaves its calls behind in `drawn`.
  std::vector<std::string> drawn;
  // Stands in for the print dialog: PrintDirectoryList calls it for a surface, and the returned
  // unique_ptr hands ownership to the job.
  auto askAndKeep = [&]() -> std::unique_ptr<PrintSurface> {
    class Keeping : public RecordingSurface {
     public:
      explicit Keeping(std::vector<std::string>& out) : out_(out) {}
      // Copies the record out while the job destroys the surface, since the surface cannot be
      // reached afterwards.
      ~Keeping() override { out_ = calls; }
      std::vector<std::string>& out_;
    };
    return std::make_unique<Keeping>(drawn);
  };
  ASSERT_EQ(PrintDirectoryList(tree, askAndKeep), PrintOutcome::Printed);
  std::vector<std::string> bodyTexts;
  for (const auto& c : drawn) {
    // Keeps left-aligned body text at x 100 only; the header title, also drawn at x 100, is
    // dropped by its text.
    if (c.rfind("text 100,", 0) == 0 && c.find("Salvagemeister Log") == std::string::npos) {
      // The second space ends "text 100,y", so what follows it is the line itself.
      bodyTexts.push_back(c.substr(c.find(' ', 5) + 1));
    }
  }
  EXPECT_EQ(bodyTexts, (std::vector<std::string>{"Root-> home", "home-> user", "home\\user-> docs", "Root-> etc",
                                                 "Root-> \xE6\x96\x87"}));
  // The name's first byte equals the line-end byte, yet the body texts above show the name printed
  // whole on one line.
  EXPECT_EQ(ReadText(DirectoryListPrintPath()),
            "Root-> home\xE6home-> user\xE6home\\user-> docs\xE6Root-> etc\xE6Root-> \xE6\x96\x87\xE6");

  ext2::FolderTreeModel empty;
  empty.Reset("Root");
  ASSERT_EQ(PrintDirectoryList(empty, askAndKeep), PrintOutcome::Printed);
  // With no lines, the job still opens and closes the document, but it starts no page and draws no
  // header.
  EXPECT_EQ(drawn, (std::vector<std::string>{"font", "doc Salvagemeister For Linux", "enddoc"}));
}

TEST_F(PrintCommandTest, CancelledDialogOrUnwritableDriveCPrintsNothing) {
  int asked = 0;
  auto cancel = [&]() -> std::unique_ptr<PrintSurface> {
    ++asked;
    // A null surface is how a cancelled dialog is reported.
    return nullptr;
  };
  EXPECT_EQ(PrintDirectoryList(ExampleTree(), cancel), PrintOutcome::Cancelled);
  // The dialog was asked exactly once.
  EXPECT_EQ(asked, 1);

  std::ofstream(env_.File("plain-file")) << "x";
  // No folder can be made beneath a regular file, so the list file for the print job cannot be
  // written.
  setenv("SALVAGEMEISTER_DRIVE_C", env_.File("plain-file/C").c_str(), 1);
  EXPECT_EQ(PrintDirectoryList(ExampleTree(), cancel), PrintOutcome::ListNotWritten);
  // The list is written before the surface is asked for, and its failure ends the command with its
  // own outcome.
  EXPECT_EQ(asked, 1) << "no print dialog without a list";
}

}  // namespace
}  // namespace sm::reports
