// file_view.cpp --- the temporary viewing copy and the hand-over to the desktop.
#include "recovery/file_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "ext2/block_list.h"
#include "platform/message_box.h"
#include "platform/product.h"
#include "platform/shell.h"
#include "recovery/block_copier.h"
#include "recovery/safe_names.h"

namespace sm::recovery {

bool OpenWithShell(const std::string& fullPath, OpenWithPrompter& prompter) {
  const ShellOpenResult opened = ShellOpen(fullPath);
  if (opened == ShellOpenResult::Opened) return true;
  if (opened != ShellOpenResult::NoAssociation) return false;
  const std::optional<std::string> program = prompter.ChooseProgram(fullPath);
  if (!program || program->empty()) return false;
  return LaunchDetached(*program, {fullPath});
}

std::optional<std::string> OpenFileForViewing(const ext2::OpenVolume& volume, const std::string& folderPath,
                                              const std::string& name, uint32_t inode, uint64_t size,
                                              OpenWithPrompter& prompter) {
  std::string fullPath = folderPath;
  if (fullPath.empty() || fullPath.back() != '/') fullPath += '/';
  fullPath += SafeFileName(name);
  // The temporary folder is shared with other users: a link planted under the name must not be followed.
  const int fd = ::open(fullPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    ShowMessage({kViewOpenFailed, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true});
    return std::nullopt;
  }
  ext2::BlockList blocks;
  ext2::LoadBlockList(volume, inode, blocks);
  std::vector<uint8_t> buffer;
  CopyBlocksToFile(volume, blocks, size, fd, buffer, {}, {});
  ::close(fd);
  OpenWithShell(fullPath, prompter);
  return fullPath;
}

}  // namespace sm::recovery
