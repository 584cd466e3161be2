// wizard_messages.h --- the wizard's two kinds of plain message box.
#pragma once

#include <string>

#include "platform/message_box.h"
#include "platform/product.h"

namespace sm::wizard {

inline MessageResult Inform(const std::string& text, const std::string& title) {
  return ShowMessage({text, title, MessageIcon::Information, MessageButtons::Ok, true});
}

inline MessageResult Fail(const std::string& text, const std::string& title = kAppTitle) {
  return ShowMessage({text, title, MessageIcon::Error, MessageButtons::Ok, true});
}

}  // namespace sm::wizard
