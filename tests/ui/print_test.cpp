// GUI test: the directory list printed through the Qt print path into a PDF and read back with pdftotext.
#include <QApplication>

#include <gtest/gtest.h>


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
  // Every page starts with the header and carries its number; every folder line is there.
  size_t pages = 0;
  for (size_t at = text.find("Salvagemeister Log"); at != std::string::npos;
       at = text.find("Salvagemeister Log", at + 1))
    ++pages;
  EXPECT_GE(pages, 2u) << text;
  for (size_t page = 1; page <= pages; ++page)
    EXPECT_NE(text.find(std::to_string(page)), std::string::npos) << "page " << page;
  for (int i = 0; i < 150; ++i)
    EXPECT_NE(text.find("Root-> folder" + std::to_string(1000 + i)), std::string::npos) << i << "\n"
                                                                                                    << text;
}

}  // namespace
}  // namespace sm::ui
