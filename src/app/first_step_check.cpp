// first_step_check.cpp --- the wizard's first step driven through the same calls the window's controls make.
#include "app/first_step_check.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "wizard/control_ids.h"
#include "wizard/main_wizard.h"

namespace sm::app {
namespace {

std::vector<std::string> ChildTexts(wizard::WizardTreeView& tree) {
  std::vector<std::string> texts;
  for (TreeItemHandle child : tree.model().Children(tree.topItem())) texts.push_back(tree.Text(child));
  return texts;
}

}  // namespace

int CheckFirstStep(ui::MainWizardDialog& window) {
  wizard::MainWizard& wizard = window.wizard();
  wizard::WizardTreeView* disks = wizard.diskTree();
  const std::vector<TreeItemHandle> diskItems =
      disks ? disks->model().Children(disks->topItem()) : std::vector<TreeItemHandle>{};
  if (diskItems.empty()) {
    std::fprintf(stderr, "salvagemeister: step 1 lists no disk\n");
    return 1;
  }
  std::printf("step 1: %s\n", disks->Text(diskItems[0]).c_str());
  wizard.OnTreeClick(*disks, diskItems[0], wizard::kHitOnLabel);
  wizard.OnModeRadioHover(wizard::kQuickRadio);
  wizard.Next();
  // The partition search runs on a worker; its reports arrive through the event loop. A disk image is searched
  // in well under a minute.
  const QDeadlineTimer deadline(60'000);
  while (wizard.context().step != 1 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  window.WaitForWorker();
  if (wizard.context().step != 1 || !wizard.partitionTree()) {
    std::fprintf(stderr, "salvagemeister: the partition step was not reached: %s\n",
                 wizard.window().Text(wizard::kStatusText).c_str());
    return 1;
  }
  for (const std::string& partition : ChildTexts(*wizard.partitionTree()))
    std::printf("step 2: %s\n", partition.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace sm::app
