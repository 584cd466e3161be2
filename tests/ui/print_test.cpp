// GUI test: the directory list printed through the Qt print path into a PDF and read back with pdftotext.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "fixtures/recording_presenter.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "ui/main_window.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;

// Enough folders for three printed pages.
TEST(PrintTest, DirectoryListPrintsWithHeaderAndPageNumbersOnEveryPage) {
  testing::TestEnvironment env;
  ::setenv("TZ", "UTC", 1);
  ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);
  RegistryStore().WriteValue(kInstallKey, kInstallValue, env.root());
  const std::string tree = env.File("tree");
  for (int i = 0; i < 150; ++i) testing::WriteTreeFile(tree, "folder" + std::to_string(1000 + i) + "/f.txt", "x");
  testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = 4 << 20;
  testing::MakeExtFileSystem(env.File("fs.img"), options);
  const std::string image = env.File("disk.img");
  testing::CreateSparseImage(image, 8 << 20);
  testing::WriteTableSector(image, 0, {{0x83, 2048, 8192}});
  testing::CopyIntoImage(image, 2048, env.File("fs.img"));
  env.UseDisks({image});

  MainWizardDialog window;
  testing::RecordingPresenter presenter;  // in place of the window's message boxes: answers the closing message
  ASSERT_TRUE(window.Open());
  MainWizard& wizard = window.wizard();
  WizardTreeView* disks = wizard.diskTree();
  wizard.OnTreeClick(*disks, disks->model().Children(disks->topItem())[0], kHitOnLabel);
  wizard.OnModeRadioHover(kQuickRadio);
  wizard.Next();
  WizardTreeView* partitions = wizard.partitionTree();
  wizard.OnTreeClick(*partitions, partitions->model().Children(partitions->topItem())[0], kHitOnLabel);
  wizard.Next();
  window.WaitForWorker();
  ASSERT_EQ(wizard.context().step, 2);

  const std::string pdf = env.File("list.pdf");
  window.PrintToPdfForTests(pdf);
  wizard.OnCommand(kCmdDirectoryListPrint);
  std::string text;
  ASSERT_EQ(testing::RunCommand("pdftotext -layout '" + pdf + "' -", &text), 0) << text;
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
