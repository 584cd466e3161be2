// GUI tests of the window's workers: running out of memory inside any of them, and closing the window while a
// worker waits for an answer.
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "disk/sector_reader.h"
#include "platform/fault_injection.h"
#include "ui/gui_prompter.h"
#include "ui_test_support.h"

namespace sm::ui {
namespace {

using namespace sm::ui::testing;
using namespace sm::wizard;

inline constexpr const char* kOtherFailure = "The disk went away";

// Fails as an allocation does (or with some other exception), inside whatever read of a worker met a bad sector.
// Reads of the GUI thread itself are skipped: what is tested is the worker's end.
class ThrowingPrompt : public BadSectorPrompt {
 public:
  explicit ThrowingPrompt(bool outOfMemory) : outOfMemory_(outOfMemory) {}
  std::atomic<int> thrown{0};
  BadSectorAnswer AskBadSector() override {
    if (QThread::currentThread() == qApp->thread()) return BadSectorAnswer::Skip;
    ++thrown;
    if (outOfMemory_) throw std::bad_alloc();
    throw std::runtime_error(kOtherFailure);
  }

 private:
  bool outOfMemory_;
};

// Asks the window's own question, and says when a worker has come to it.
class ReachedPrompt : public BadSectorPrompt {
 public:
  explicit ReachedPrompt(MainWizardDialog& window) : inner_(&window, window.workers()) {}
  BadSectorAnswer AskBadSector() override {
    reached = true;
    return inner_.AskBadSector();
  }
  std::atomic<bool> reached{false};

 private:
  GuiPrompter inner_;
};

// Whether the program has been told to end with 0: a fresh event loop either runs the pending request, or returns
// at once when the request has already been taken. The request is then cleared, so that later tests' dialogs run.
bool ProgramEndRequested() {
  int code = 7;
  {
    QEventLoop loop;
    // A request already queued is delivered at once; 300 ms is only the bound when there is none.
    QTimer::singleShot(300, &loop, [&loop] { loop.exit(7); });
    code = loop.exec();
  }
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();  // clears the request when it returns
  return code == 0 || code == -1;
}

bool DialogOpen(const char* objectName) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == objectName) return true;
  return false;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { PrepareProgramEnvironment(env_); }
  // Reads of `sectors` of the window's disk fail from now on and their question is answered by `prompt`.
  static void FailReads(MainWizardDialog& window, const char* sectors, BadSectorPrompt& prompt) {
    DiskContext& disk = window.wizard().Disk();
    disk.SetInjectedFaults(ParseFaultSpec(sectors).value_or(std::vector<FaultRange>{}));
    disk.policy().SetPrompt(&prompt);
  }
  sm::testing::TestEnvironment env_;
};

TEST_F(WorkerTest, AnExceptionInsideAnyWorkerIsShownAndOnlyOutOfMemoryEndsTheProgram) {
  const std::string tree = env_.File("tree");
  sm::testing::WriteTreeFile(tree, "readme.txt", "readme");
  sm::testing::WritePatternFile(tree + "/big.bin", 900 * 1024, 7);
  env_.UseDisks({MakeDiskFromTree(env_, tree)});

  struct Case {
    const char* name;
    // Brings the window to the point where the worker starts, then starts it with reads failing.
    std::function<void(MainWizardDialog&, ModalScript&, ThrowingPrompt&)> run;
  };
  // Each run writes into a folder of its own, so that no Replace question comes up.
  int run = 0;
  auto out = [&] { return env_.File("out" + std::to_string(++run)); };
  const Case cases[] = {
      {"analysis",
       [](MainWizardDialog& window, ModalScript&, ThrowingPrompt& prompt) {
         ChooseDiskAndMode(window, kQuickRadio);
         QTreeWidgetItem* partition = FindItem(window.TreeWidget(), "Linux Partition 0");
         ASSERT_NE(partition, nullptr);
         ClickTreeItem(window.TreeWidget(), partition);
         FailReads(window, "2048-100000", prompt);
         Click(&window, kNextButton);
         window.WaitForWorker();
       }},
      {"copy-out",
       [&out](MainWizardDialog& window, ModalScript& script, ThrowingPrompt& prompt) {
         WalkToTheFileList(window);
         QTreeWidgetItem* root = FindItem(window.TreeWidget(), "Root");
         ASSERT_NE(root, nullptr);
         ClickTreeItem(window.TreeWidget(), root, /*onCheckBox=*/true);
         FailReads(window, "3400-9000", prompt);  // the data of big.bin
         script.Expect("dialog154", TypeFolderAndOk(out()));
         window.findChild<QAction*>(QString("command%1").arg(kCmdSave))->trigger();  // returns when the run ends
       }},
      {"raw scan",
       [&out](MainWizardDialog& window, ModalScript& script, ThrowingPrompt& prompt) {
         ChooseDiskAndMode(window, kRawRadio);
         auto* types = static_cast<QTreeWidget*>(window.ControlWidget(kRawTypesList));
         for (int i = 0; i < types->topLevelItemCount(); ++i) types->topLevelItem(i)->setCheckState(0, Qt::Checked);
         QTest::qWait(20);
         Click(&window, kSectorRangeRadio);
         auto* end = static_cast<QLineEdit*>(window.ControlWidget(kEndSectorEdit));
         end->setFocus();
         end->selectAll();
         QTest::keyClicks(end, "4000");
         FailReads(window, "0-100", prompt);
         script.Expect("dialog154", TypeFolderAndOk(out()));
         Click(&window, kStartRecoveryButton);
         ASSERT_TRUE(QTest::qWaitFor([&] { return !window.workers().AnyRunning(); }, 30000));
         EXPECT_FALSE(window.rawPage().page()->ScanRunning()) << "the page gives its controls back";
       }},
  };
  for (const Case& c : cases) {
    for (const bool outOfMemory : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (outOfMemory ? ", out of memory" : ", another exception"));
      ThrowingPrompt prompt(outOfMemory);
      ModalScript script;
      MainWizardDialog window;
      ASSERT_TRUE(window.Open());
      window.show();
      c.run(window, script, prompt);
      EXPECT_TRUE(script.Done());
      EXPECT_TRUE(QTest::qWaitFor([&] { return !window.workers().AnyRunning(); }, 30000));
      EXPECT_GE(prompt.thrown.load(), 1) << "the failure came from inside the worker";
      (void)QTest::qWaitFor([&] { return !script.messages.empty(); }, 2000);
      const std::string expected = outOfMemory ? "Out Of Memory" : kOtherFailure;
      EXPECT_EQ(std::count(script.messages.begin(), script.messages.end(), expected), 1)
          << (script.messages.empty() ? "" : script.messages.front());
      EXPECT_EQ(ProgramEndRequested(), outOfMemory);
    }
  }
}

TEST_F(WorkerTest, ClosingTheWindowWhileAWorkerWaitsForAnAnswerEndsCleanly) {
  const std::string image = env_.File("large.img");
  sm::testing::CreateSparseImage(image, uint64_t{1} << 30);
  env_.UseDisks({image});

  enum class Close { ExitAtTheOpenQuestion, DestroyBeforeItIsShown };
  const std::pair<const char*, Close> cases[] = {
      {"Exit and Yes while the bad-sector question is open", Close::ExitAtTheOpenQuestion},
      {"the window destroyed while the question waits to be shown", Close::DestroyBeforeItIsShown},
  };
  for (const auto& [name, how] : cases) {
    SCOPED_TRACE(name);
    ModalScript script;
    auto window = std::make_unique<MainWizardDialog>();
    ASSERT_TRUE(window->Open());
    window->show();
    ReachedPrompt prompt(*window);
    // The whole-disk search meets its first bad run at sector 64.
    FailReads(*window, "64-127", prompt);
    if (how == Close::ExitAtTheOpenQuestion) {
      script.Expect("dialog181", [&window](QWidget*) { window->close(); });  // "Do you want to exit…?": Yes
      ChooseDiskAndMode(*window, kAdvancedRadio);
      ASSERT_TRUE(window->WorkerRunning());
      EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000));
      EXPECT_TRUE(script.Done());
      EXPECT_FALSE(window->workers().AnyRunning());
      EXPECT_FALSE(DialogOpen("dialog181")) << "the open question was closed for the worker";
      EXPECT_NE(std::find(script.messages.begin(), script.messages.end(), kExitQuestion), script.messages.end());
    } else {
      ChooseDiskAndMode(*window, kAdvancedRadio);
      ASSERT_TRUE(window->WorkerRunning());
      // No event is delivered meanwhile: the worker's question stays queued, the worker waits for it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!prompt.reached && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(prompt.reached);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      window.reset();  // returns only once the worker has ended
      EXPECT_FALSE(DialogOpen("dialog181"));
    }
  }
}

}  // namespace
}  // namespace sm::ui
