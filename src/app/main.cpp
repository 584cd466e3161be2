// main.cpp --- salvagemeister: the recovery wizard.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "app/first_step_check.h"
#include "disk/sector_reader.h"
#include "platform/disk_list.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "ui/main_window.h"
#include "widgets/art.h"
#include "wizard/disk_path_check.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: salvagemeister [--disk PATH]...\n"
      "       salvagemeister --write-art FOLDER   (writes the step banners into FOLDER)\n\n"
      "  --disk PATH           a disk image or block device; repeatable, the first is Disk0.\n"
      "                        Without it: SALVAGEMEISTER_DISKS, else the machine's disks.\n"
      "  --check-first-step    go through step 1 on Disk0 in Quick mode, print the partitions\n"
      "                        listed and end: 0 when step 2 was reached (checks an install)\n");
}

}  // namespace

// Options are read before the QApplication exists, so the disk list and its environment variable
// are set first. Arguments that do not start with "-" are ignored. A trailing "--disk" with no
// path falls through to the unknown-option branch and ends with status 2.
int main(int argc, char** argv) {
  std::vector<std::string> disks;
  std::string artFolder;
  bool checkFirstStep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--disk" && i + 1 < argc) {
      disks.push_back(argv[++i]);
    } else if (arg == "--write-art" && i + 1 < argc) {
      artFolder = argv[++i];
    } else if (arg == "--check-first-step") {
      checkFirstStep = true;
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else if (arg.rfind("-", 0) == 0 && arg.rfind("-platform", 0) != 0 && arg.rfind("-style", 0) != 0) {
      std::fprintf(stderr, "salvagemeister: unknown option '%s'\n", arg.c_str());
      PrintUsage();
      return 2;
    }
  }
  if (!disks.empty()) {
    sm::SetDiskListOverride(disks);
    std::string joined;
    // The paths are joined with ':', so "--disk a.img --disk b.img" gives "a.img:b.img".
    for (const auto& d : disks) joined += (joined.empty() ? "" : ":") + d;
    ::setenv("SALVAGEMEISTER_DISKS", joined.c_str(), 1);  // the helper programs learn the disks from it
  }
  QApplication app(argc, argv);
  app.setApplicationName("Salvagemeister");
  // Desktops match the window to the menu entry (its name and icon) by this name.
  app.setDesktopFileName("io.github.salvagemeister.Salvagemeister");
  // --write-art ends before any window is built: exit 0 when the banners were written, 1
  // otherwise.
  if (!artFolder.empty()) return sm::widgets::WriteBanners(QString::fromStdString(artFolder)) ? 0 : 1;
  sm::ui::MainWizardDialog window;
  // A window that cannot open ends quietly with 0, except under --check-first-step, where that is
  // a failed check (1).
  if (!window.Open()) return checkFirstStep ? 1 : 0;
  window.show();
  // The missing-disk warning is a modal box, so it is skipped when the check runs without a user.
  if (const auto missing = sm::wizard::MissingDisksMessage(disks); missing && !checkFirstStep)
    sm::ShowMessage({*missing, sm::kAppTitle, sm::MessageIcon::Warning, sm::MessageButtons::Ok, true});
  if (checkFirstStep) return sm::app::CheckFirstStep(window);
  return app.exec();
}
