// save_run_messages.h --- what the save run says to the user: its refusals and the question of the counting's Stop.
#pragma once

#include <string>

#include "platform/message_box.h"
#include "recovery/copy_out_job.h"

namespace sm::wizard {

// The refusal texts: the checked-folders run has always spelled its "Invalid Path" this way.
inline constexpr const char* kInvalidPathCheckedFolders = "Inavalid Path";
inline constexpr const char* kInvalidPathListRows = "Invalid Path";
inline constexpr const char* kNoFolderSelected = "No folder selected, select folders from left window";
inline constexpr const char* kTerminateCountingQuestion = "Do you want to terminate this process?";
// The Replace File Confirmation and Error Writing Destination questions.
inline constexpr const char* kReplaceQuestion = "The File Already Exists. Do you want to replace the existing file.";
inline constexpr const char* kWriteErrorText =
    "Error copying current file :\nThere may be bad sectors or error in file system or not enough space in "
    "destination.";

// The message for a run that wrote nothing (error icon, application title). A destination that could not be
// made or opened is named on the line below the text, so the user sees which path was refused.
MessageRequest CopyOutRefusalMessage(recovery::CopyOutRefusal refusal, recovery::CopyOutSource source,
                                     const std::string& destination = {});

// The Calculating File Size dialog's Stop: asks kTerminateCountingQuestion (Yes/No, application title) and on
// Yes stops the counting; the copy then runs with the totals counted so far. Returns whether it stopped.
bool ConfirmStopCounting(recovery::CopyOutJob& job);

}  // namespace sm::wizard
