// disk_enumeration_cli.cpp --- finding the helper programs and running the enumeration for a command.
#include "cli/disk_enumeration_cli.h"

#include <filesystem>

#include "cli/cli_options.h"
#include "disk/disk_enumeration.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "wizard/engine_texts.h"

namespace sm::cli {
namespace {

class ListedDisks : public DiskTreeSink {
 public:
  TreeItemHandle AddDiskNode(const std::string& label) override {
    // Labels are "Disk" followed by the number.
    numbers.push_back(std::stoul(label.substr(4)));
    return static_cast<TreeItemHandle>(numbers.size());
  }
  // Said on stderr as the wizard would show it.
  void OnEnumerationProblem(EnumerationProblem problem) override {
    ShowMessage(wizard::EnumerationProblemMessage(problem));
  }
  // Where the program would end, the command ends instead.
  void EndProgram(int code) override {
    throw CommandError{"the disk description store cannot be used (the enumeration ended with code " +
                       std::to_string(code) + "); see the message above"};
  }
  std::vector<size_t> numbers;
};

}  // namespace

std::string HelperFolder() {
  if (auto folder = InstallFolder()) return *folder;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path binaryFolder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (const fs::path& candidate : {binaryFolder, binaryFolder / "..", binaryFolder / ".." / ".." / "install-folder"}) {
    if (fs::is_regular_file(candidate / kRepairWmiProgram, ec)) return fs::canonical(candidate, ec).string();
  }
  return binaryFolder.string();
}

std::vector<size_t> EnumerateDisksForCli() {
  ListedDisks listed;
  EnumerateDisks(HelperFolder(), listed);
  return listed.numbers;
}

void RequireListedDisk(size_t diskNumber) {
  for (size_t n : EnumerateDisksForCli())
    if (n == diskNumber) return;
  throw CommandError{"the disk enumeration did not list disk " + std::to_string(diskNumber) +
                     ", so its geometry and size are unknown"};
}

}  // namespace sm::cli
