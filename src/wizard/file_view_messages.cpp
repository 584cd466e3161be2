// file_view_messages.cpp --- the messages of a view that did not open.
#include "wizard/file_view_messages.h"

#include "platform/product.h"

namespace sm::wizard {

std::optional<MessageRequest> ViewOutcomeMessage(const recovery::ViewResult& result) {
  using recovery::ViewOutcome;
  std::string text;
  switch (result.outcome) {
    case ViewOutcome::Opened:
    case ViewOutcome::NoProgramChosen:
      return std::nullopt;
    case ViewOutcome::CopyFailed:
      // The design's text stands alone: the copy has no path yet.
      return MessageRequest{kViewOpenFailed, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true};
    case ViewOutcome::ProgramNotStarted:
      text = "The program \"" + result.program + "\" could not be started to open\n" + result.path;
      break;
    case ViewOutcome::ShellFailed:
      text = "No program could be started to open\n" + result.path;
      break;
  }
  return MessageRequest{text, kAppTitle, MessageIcon::Error, MessageButtons::Ok, true};
}

}  // namespace sm::wizard
