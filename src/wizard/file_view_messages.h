// file_view_messages.h --- what the user is told when a file of the list could not be opened for viewing.
#pragma once

#include <optional>

#include "platform/message_box.h"
#include "recovery/file_view.h"

namespace sm::wizard {

inline constexpr const char* kViewOpenFailed = "Failed to open file \r\n Error Code 8";

// The message for a view that did not open, naming the file (and the program chosen, when one was); nothing for
// a view that opened or that the user cancelled.
std::optional<MessageRequest> ViewOutcomeMessage(const recovery::ViewResult& result);

}  // namespace sm::wizard
