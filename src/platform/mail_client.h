// mail_client.h --- handing a message with one attachment to the user's mail client, through xdg-email.
//
// The mail client opens its compose window with the message filled in; the user reviews and sends it. Nothing
// is ever sent without the user.
#pragma once

#include <optional>
#include <string>

namespace sm {

inline constexpr const char* kMailProgramName = "xdg-email";

// The full path of the first executable xdg-email on PATH; nullopt when there is none, which means the mail
// system cannot be loaded.
std::optional<std::string> FindMailProgram();

struct MailMessage {
  // Either a plain address or one with its address type in front ("SMTP:name@host"), as mail interfaces write
  // it; the type is dropped before the address reaches the mail client.
  std::string recipient;
  std::string subject;
  std::string noteText;
  std::string attachmentPath;
};

// The recipient without a leading "SMTP:" address type (of any case).
std::string PlainMailAddress(const std::string& recipient);

// Runs `program` (xdg-email) to open a compose window holding the message and waits for it. Returns its exit
// status: 0 when the mail client took the message, -1 when the program could not be started.
int ComposeMail(const std::string& program, const MailMessage& message);

}  // namespace sm
