// ui_test_support.h --- driving the real window and its modal dialogs from GUI tests.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "fixtures/fixture_env.h"
#include "platform/product.h"
#include "platform/registry_store.h"
#include "ui/main_window.h"
#include "wizard/control_ids.h"

namespace sm::ui::testing {

// Modal dialogs block the test's own call, so they are answered from a timer: each step waits for a visible
// top-level widget of its object name ("dialog154") or class ("QMenu") and then acts on it. Message boxes are answered
// on the side (Yes, else OK, unless `messageAnswers` names the button for a text) and their texts recorded.
class ModalScript : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;
  ModalScript() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  void Expect(const std::string& objectName, Action action) { steps_.push_back({objectName, std::move(action)}); }
  bool Done() const { return steps_.empty(); }
  size_t Pending() const { return steps_.size(); }

  std::vector<std::string> messages;                  // texts of the message boxes, in order
  std::map<std::string, std::string> messageAnswers;  // text -> "Yes" / "No" / "OK"
  std::vector<std::string> seen;                      // object names of the dialogs acted on, in order

 private:
  struct Step {
    std::string objectName;
    Action action;
  };
  void Tick() {
    if (busy_) return;
    busy_ = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || answered_.count(box)) continue;
      answered_.insert({box, true});
      const std::string text = box->text().toStdString();
      messages.push_back(text);
      QAbstractButton* button = nullptr;
      auto wanted = messageAnswers.find(text);
      if (wanted != messageAnswers.end())
        button = box->button(wanted->second == "No"    ? QMessageBox::No
                             : wanted->second == "Yes" ? QMessageBox::Yes
                                                       : QMessageBox::Ok);
      if (!button) button = box->button(QMessageBox::Yes);
      if (!button) button = box->button(QMessageBox::Ok);
      if (button) button->click();
      busy_ = false;
      return;
    }
    answered_.clear();
    if (!steps_.empty()) {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        const std::string& wanted = steps_.front().objectName;
        if (!w->isVisible() || (w->objectName().toStdString() != wanted && w->metaObject()->className() != wanted))
          continue;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        seen.push_back(step.objectName);
        // Posted, so that an action that opens a modal dialog of its own does not hold up this timer.
        QTimer::singleShot(0, w, [w, action = std::move(step.action)] { action(w); });
        break;
      }
    }
    busy_ = false;
  }

  QTimer timer_;
  std::deque<Step> steps_;
  std::map<QMessageBox*, bool> answered_;
  bool busy_ = false;
};

template <typename W = QWidget>
W* Control(QWidget* parent, int id) {
  W* w = parent->findChild<W*>(QString("control%1").arg(id));
  EXPECT_NE(w, nullptr) << "control" << id;
  return w;
}

inline void Click(QWidget* parent, int id) {
  if (auto* b = Control<QAbstractButton>(parent, id)) b->click();
}

// File Saving: types `folder` into the edit and presses OK.
inline ModalScript::Action TypeFolderAndOk(const std::string& folder) {
  return [folder](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QString::fromStdString(folder));
    Click(dialog, 1);
  };
}

inline ModalScript::Action ClickButton(int id) {
  return [id](QWidget* dialog) { Click(dialog, id); };
}

inline QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
  auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

inline void ClickTreeItem(QTreeWidget* tree, QTreeWidgetItem* item, bool onCheckBox = false) {
  const QRect rect = tree->visualItemRect(item);
  const QPoint point(rect.left() + (onCheckBox ? 10 : 40), rect.center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
}

inline int ListRow(QTreeWidget* list, const QString& name) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0) == name) return i;
  return -1;
}

inline void SaveScreenshot(QWidget* widget, const std::string& name) {
  const char* dir = std::getenv("SM_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  QDir().mkpath(dir);
  widget->grab().save(QString("%1/%2.png").arg(dir, QString::fromStdString(name)));
}

inline std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file below `root` by relative path, with its content.
inline std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root))
    if (item.is_regular_file())
      files[std::filesystem::relative(item.path(), root).string()] = Content(item.path().string());
  return files;
}

// Selects disk 0 and moves the pointer over the mode radio, as a user picks a mode.
inline void ChooseDiskAndMode(MainWizardDialog& window, int modeRadio) {
  QTreeWidgetItem* disk0 = FindItem(window.TreeWidget(), "Disk0");
  ASSERT_NE(disk0, nullptr);
  ClickTreeItem(window.TreeWidget(), disk0);
  QWidget* radio = window.ControlWidget(modeRadio);
  QMouseEvent move(QEvent::MouseMove, QPointF(12, 10), radio->mapToGlobal(QPointF(12, 10)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(radio, &move);
  Click(&window, wizard::kNextButton);
}

// Quick mode on disk 0 up to the file list of the first partition.
inline void WalkToTheFileList(MainWizardDialog& window) {
  ChooseDiskAndMode(window, wizard::kQuickRadio);
  QTreeWidgetItem* partition = FindItem(window.TreeWidget(), "Linux Partition 0");
  ASSERT_NE(partition, nullptr);
  ClickTreeItem(window.TreeWidget(), partition);
  Click(&window, wizard::kNextButton);
  window.WaitForWorker();
  (void)QTest::qWaitFor([&] { return window.wizard().context().step == 2; }, 5000);
  ASSERT_EQ(window.wizard().context().step, 2) << window.wizard().window().Text(wizard::kStatusText);
}

// A disk image with one ext2 partition at sector 2048 made from the files of `tree`.
inline std::string MakeDiskFromTree(const sm::testing::TestEnvironment& env, const std::string& tree,
                                    uint64_t fsBytes = 4 << 20) {
  sm::testing::ExtFsOptions options;
  options.sourceDir = tree;
  options.sizeBytes = fsBytes;
  sm::testing::MakeExtFileSystem(env.File("fs.img"), options);
  return sm::testing::MakeSinglePartitionDisk(env.File("disk.img"), env.File("fs.img"), 2048, 1 << 20);
}

// The private environment of a GUI test: store, drive C, temporary folder, the install folder registered.
inline void PrepareProgramEnvironment(const sm::testing::TestEnvironment& env) {
  ::setenv("TZ", "UTC", 1);
  ::setenv("SALVAGEMEISTER_PLATFORM", "nt6", 1);
  std::filesystem::create_directories(env.File("tmp"));
  RegistryStore().WriteValue(kInstallKey, kInstallValue, env.root());
}

}  // namespace sm::ui::testing
