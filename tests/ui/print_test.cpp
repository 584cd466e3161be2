// GUI test: the directory list printed through the Qt print path into a PDF and read back with pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;

// Enough folders for three printed pages.
TEST(PrintTest, DirectoryListPrintsWithHeaderAndPageNumbersOnEveryPage) {
  sm::testing::TestEnvironment env;
  testing::PrepareProgramEnvironment(env);
  const std::string tree = env.File("tree");
  for (int i = 0; i < 150; ++i) sm::testing::WriteTreeFile(tree, "folder" + std::to_string(1000 + i) + "/f.txt", "x");
  env.UseDisks({testing::MakeDiskFromTree(env, tree)});

  MainWizardDialog window;
  sm::testing::RecordingPresenter presenter;  // in place of the window's message boxes: answers the closing message
  ASSERT_TRUE(window.Open());
  window.show();
  testing::WalkToTheFileList(window);
  MainWizard& wizard = window.wizard();

  const std::string pdf = env.File("list.pdf");
  window.PrintToPdfForTests(pdf);
  wizard.OnCommand(kCmdDirectoryListPrint);
  std::string text;
  ASSERT_EQ(sm::testing::RunCommand("pdftotext -layout '" + pdf + "' -", &text), 0) << text;
  // pdftotext ends every page with a form feed. Each page's first line is the header text with, at its right
  // end, that page's own number: a number anywhere else on the page (the folder names are full of digits) does
  // not count.
  std::vector<std::string> firstLines;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::min(text.find('\f', begin), text.size());
    const size_t lineStart = text.find_first_not_of(" \n", begin);
    if (lineStart < end) firstLines.push_back(text.substr(lineStart, text.find('\n', lineStart) - lineStart));
    begin = end + 1;
  }
  EXPECT_GE(firstLines.size(), 2u) << text;
  const std::regex header(R"(Salvagemeister Log +([0-9]+) *)");
  for (size_t page = 0; page < firstLines.size(); ++page) {
    std::smatch number;
    EXPECT_TRUE(std::regex_match(firstLines[page], number, header) && number[1] == std::to_string(page + 1))
        << "page " << page + 1 << " begins with: " << firstLines[page];
  }
  for (int i = 0; i < 150; ++i)
    EXPECT_NE(text.find("Root-> folder" + std::to_string(1000 + i)), std::string::npos) << i << "\n"
                                                                                                    << text;
}

}  // namespace
}  // namespace sm::ui
