// file_view.cpp --- the temporary viewing copy and the hand-over to the desktop.
#include "recovery/file_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "ext2/block_list.h"
#include "platform/shell.h"
#include "recovery/block_copier.h"
#include "recovery/safe_names.h"

namespace sm::recovery {

// Asks the prompter for a program only when the desktop knows no program for the file; any other
// shell failure ends at once. Every outcome carries fullPath, so the caller can name the copy.
ViewResult OpenWithShell(const std::string& fullPath, OpenWithPrompter& prompter) {
  ViewResult result{ViewOutcome::Opened, fullPath, {}};
  const ShellOpenResult opened = ShellOpen(fullPath);
  if (opened == ShellOpenResult::Opened) return result;
  if (opened != ShellOpenResult::NoAssociation) {
    result.outcome = ViewOutcome::ShellFailed;
    return result;
  }
  const std::optional<std::string> program = prompter.ChooseProgram(fullPath);
  // Both a missing answer and an empty one count as no program chosen.
  if (!program || program->empty()) {
    result.outcome = ViewOutcome::NoProgramChosen;
    return result;
  }
  result.program = *program;
  // The chosen program is started detached, with the file as its only argument. The outcome stays
  // Opened when it starts.
  if (!LaunchDetached(*program, {fullPath})) result.outcome = ViewOutcome::ProgramNotStarted;
  return result;
}

ViewResult OpenFileForViewing(const ext2::OpenVolume& volume, const std::string& folderPath, const std::string& name,
                              uint32_t inode, uint64_t size, OpenWithPrompter& prompter) {
  std::string fullPath = folderPath;
  // Adds a separator when the folder path lacks one, and makes the entry's name safe before it
  // becomes the file's name.
  if (fullPath.empty() || fullPath.back() != '/') fullPath += '/';
  fullPath += SafeFileName(name);
  // The temporary folder is shared with other users: a link planted under the name must not be followed.
  const int fd = ::open(fullPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return ViewResult{ViewOutcome::CopyFailed, {}, {}};
  ext2::BlockList blocks;
  ext2::LoadBlockList(volume, inode, blocks);
  std::vector<uint8_t> buffer;
  // Copies `size` bytes of the inode's blocks into the new file, which mode 0600 keeps readable by
  // its owner alone.
  CopyBlocksToFile(volume, blocks, size, fd, buffer, {}, {});
  ::close(fd);
  return OpenWithShell(fullPath, prompter);
}

}  // namespace sm::recovery
