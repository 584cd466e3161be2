// command_register_install.cpp --- "register-install": records the install folder, as an installer does.
#include <cstdio>
#include <filesystem>

#include "cli/command.h"
#include "platform/product.h"
#include "platform/registry_store.h"

namespace sm::cli {
namespace {

// Resolves --folder to an absolute path, requires it to be an existing directory, stores that path
// in the registry store under kInstallKey and kInstallValue, and prints it on stdout. A missing
// --folder is a usage error (exit 2). A bad folder or a failed write throws CommandError (exit 1).
int RunRegisterInstall(const CommandContext& context) {
  auto folder = context.options.Value("folder");
  if (!folder) throw UsageError{"register-install needs --folder DIR"};
  std::error_code ec;
  auto absolute = std::filesystem::absolute(*folder, ec);
  // The error_code overload keeps absolute() from throwing, so a path that cannot be resolved and
  // one that is not a directory give the same message.
  if (ec || !std::filesystem::is_directory(absolute)) throw CommandError{"not a folder: '" + *folder + "'"};
  RegistryStore store;
  if (!store.WriteValue(kInstallKey, kInstallValue, absolute.string()))
    throw CommandError{"cannot write the registry store '" + store.path() + "'"};
  std::printf("%s\n", absolute.string().c_str());
  return 0;
}

}  // namespace

extern const Command kRegisterInstallCommand{
    "register-install",
    "register-install --folder DIR",
    "Record DIR as the install folder (helper programs, libraries, help) in the registry store.",
    {{"folder", true, "the install folder"}},
    RunRegisterInstall};

}  // namespace sm::cli
