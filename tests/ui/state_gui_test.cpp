// GUI test: Save Log on step 2 through the Save As dialog, then Load Log on steps 0 and 1 of a fresh window.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "fixtures/fixture_env.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"
#include "wizard/control_ids.h"

namespace sm::ui {
namespace {

using namespace sm::wizard;
using testing::ModalScript;

ModalScript::Action ChooseFile(const std::string& path, const std::string& screenshot = "") {
  return [path, screenshot](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    if (!screenshot.empty()) testing::SaveScreenshot(dialog, screenshot);
    // Typed into the file name field and confirmed with Enter, as a user does.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
  };
}

std::vector<std::string> Texts(QTreeWidget* list, int column) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    texts.push_back(list->topLevelItem(i)->text(column).toStdString());
  return texts;
}

TEST(StateGuiTest, SavedOnStep2AndLoadedOnSteps0And1OfAFreshWindow) {
  sm::testing::TestEnvironment env;
  testing::PrepareProgramEnvironment(env);
  const std::string tree = env.File("tree");
  sm::testing::WriteTreeFile(tree, "home/user/notes.txt", "notes");
  sm::testing::WriteTreeFile(tree, "etc/fstab", "fstab");
  sm::testing::WriteTreeFile(tree, "readme.txt", "readme");
  env.UseDisks({testing::MakeDiskFromTree(env, tree)});

  std::vector<std::string> rows, folders;
  {
    ModalScript script;
    MainWizardDialog window;
    ASSERT_TRUE(window.Open());
    window.show();
    // On step 0 the Save Log button answers with the step it needs.
    testing::Click(&window, kSaveLogButton);
    testing::WalkToTheFileList(window);
    rows = Texts(window.MainList(), 0);
    for (QTreeWidgetItem* item : window.TreeWidget()->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
      folders.push_back(item->text(0).toStdString());
    script.Expect("QFileDialog", ChooseFile(env.File("analysis"), "dialog_save_as"));
    testing::Click(&window, kSaveLogButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 5000));
    EXPECT_EQ(script.messages.front(), "Go to step 2 and then use this option");
    // On step 2 the Load Log button refuses.
    testing::Click(&window, kLoadLogButton);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return script.messages.back() == "Go to step 1 OR 2 and then use this option."; }, 5000));
  }
  ASSERT_TRUE(std::filesystem::exists(env.File("analysis.sav")));

  ModalScript script;
  MainWizardDialog window;
  ASSERT_TRUE(window.Open());
  window.show();
  script.Expect("QFileDialog", ChooseFile(env.File("analysis.sav")));
  testing::Click(&window, kLoadLogButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.wizard().context().step == 1; }, 5000));
  EXPECT_NE(testing::FindItem(window.TreeWidget(), "Linux Partition 0"), nullptr);
  script.Expect("QFileDialog", ChooseFile(env.File("analysis.sav")));
  window.findChild<QAction*>("command32843")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.wizard().context().step == 2; }, 5000));
  EXPECT_EQ(Texts(window.MainList(), 0), rows);
  std::vector<std::string> loadedFolders;
  for (QTreeWidgetItem* item : window.TreeWidget()->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
    loadedFolders.push_back(item->text(0).toStdString());
    EXPECT_EQ(item->checkState(0), Qt::Unchecked) << item->text(0).toStdString();
  }
  EXPECT_EQ(loadedFolders, folders);
}

TEST(StateGuiTest, SaveLogWritesTheNameGivenAndAsksAboutThatVeryFile) {
  sm::testing::TestEnvironment env;
  testing::PrepareProgramEnvironment(env);
  const std::string tree = env.File("tree");
  sm::testing::WriteTreeFile(tree, "readme.txt", "readme");
  env.UseDisks({testing::MakeDiskFromTree(env, tree)});
  // On a case-sensitive file system these are two files; only the one named is the user's to replace.
  const std::string upper = env.File("MYSTATE.SAV");
  const std::string chosen = env.File("mystate.sav");
  std::ofstream(upper) << "another file";
  std::ofstream(chosen) << "an older state";

  ModalScript script;
  MainWizardDialog window;
  ASSERT_TRUE(window.Open());
  window.show();
  testing::WalkToTheFileList(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !script.messages.empty(); }, 5000));  // the walk's closing hint
  script.messages.clear();
  // Typed without the extension: the dialog adds ".sav" and asks about mystate.sav before anything is written.
  script.Expect("QFileDialog", ChooseFile(env.File("mystate")));
  testing::Click(&window, kSaveLogButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && !script.messages.empty(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::file_size(chosen) > 36; }, 5000));
  EXPECT_EQ(script.messages, std::vector<std::string>{"mystate.sav already exists.\nDo you want to replace it?"});
  EXPECT_EQ(std::filesystem::file_size(upper), std::string("another file").size());
  EXPECT_FALSE(std::filesystem::exists(env.File("mystate")));
}

}  // namespace
}  // namespace sm::ui
