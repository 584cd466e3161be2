// message_box.h --- message boxes as a small replaceable service.
//
// The engine shows its messages and asks its yes/no questions through the current presenter. The GUI installs
// one that posts to the GUI thread; the command line installs one that writes to stderr; tests install one that
// records what was shown and answers from a script.
#pragma once

#include <string>

namespace sm {

enum class MessageIcon { None, Error, Information, Question, Warning };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

struct MessageRequest {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  bool systemModal = true;
};

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual MessageResult Show(const MessageRequest& request) = 0;
};

// Installs the process-wide presenter (nullptr restores the default, which writes to stderr and answers No).
void SetMessagePresenter(MessagePresenter* presenter);
MessageResult ShowMessage(const MessageRequest& request);

inline MessageResult ShowError(const std::string& text, const std::string& caption) {
  return ShowMessage({text, caption, MessageIcon::Error, MessageButtons::Ok, true});
}

}  // namespace sm
