// save_run_messages.cpp --- the save run's refusal messages and the counting's Stop question.
#include "wizard/save_run_messages.h"

#include "platform/product.h"

namespace sm::wizard {

// Every refusal other than InvalidDestination gets the no-folder text. An invalid destination
// picks its spelling by source and adds the path on a new line when one is given.
MessageRequest CopyOutRefusalMessage(recovery::CopyOutRefusal refusal, recovery::CopyOutSource source,
                                     const std::string& destination) {
  std::string text = kNoFolderSelected;
  if (refusal == recovery::CopyOutRefusal::InvalidDestination) {
    text = source == recovery::CopyOutSource::CheckedFolders ? kInvalidPathCheckedFolders : kInvalidPathListRows;
    if (!destination.empty()) text += "\n" + destination;
  }
  return {text, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true};
}

// Only a Yes sets countStopRequested on the job. Any other answer leaves the counting running and
// returns false.
bool ConfirmStopCounting(recovery::CopyOutJob& job) {
  const MessageResult answer =
      ShowMessage({kTerminateCountingQuestion, kAppTitle, MessageIcon::Question, MessageButtons::YesNo, true});
  if (answer != MessageResult::Yes) return false;
  job.countStopRequested = true;
  return true;
}

}  // namespace sm::wizard
