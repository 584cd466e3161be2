// state_options.h --- --state FILE and --save-state FILE: a saved analysis instead of a new one, and saving one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"
#include "ext2/ext2_workspace.h"

namespace sm::cli {

inline const OptionSpec kStateOption{
    "state", true,
    "use the analysis saved in FILE instead of --partition (no new analysis; --disk still names the disk)"};
inline const OptionSpec kSaveStateOption{"save-state", true,
                                         "save the analysis (after --lost, with it) to FILE as a recovery-state file"};

// With --state FILE: the workspace restored from FILE as the wizard restores it (partition list, then volume and
// entries), with `prepare` run on it first as AnalysePartition does; with --lost the lost-data search follows on
// the command's disk. Without --state: nullptr. `readsDisk`: the command reads file contents, so the disk must
// open. Throws UsageError (with --partition) or CommandError (a file that cannot be read or is damaged).
std::unique_ptr<ext2::Ext2Workspace> LoadStateOption(const CommandContext& context, const std::string& command,
                                                     bool readsDisk,
                                                     const std::function<void(ext2::Ext2Workspace&)>& prepare = {});

// With --save-state FILE: writes the workspace, the partition list and the chosen partition (from --partition, or
// as loaded with --state) to exactly FILE. Throws CommandError when FILE cannot be written.
void SaveStateOption(const CommandContext& context, const ext2::Ext2Workspace& workspace);

}  // namespace sm::cli
