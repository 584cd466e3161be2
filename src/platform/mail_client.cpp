// mail_client.cpp --- handing a message with one attachment to the user's mail client, through xdg-email.
#include "platform/mail_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/folders.h"
#include "platform/process.h"

namespace sm {

std::optional<std::string> FindMailProgram() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    // An empty PATH entry would mean the current folder, which is no place to look for a system service.
    if (!folder.empty()) {
      const std::string candidate = JoinPath(folder, kMailProgramName);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string PlainMailAddress(const std::string& recipient) {
  constexpr std::string_view kType = "SMTP:";
  if (recipient.size() < kType.size()) return recipient;
  for (size_t i = 0; i < kType.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(recipient[i])) != kType[i]) return recipient;
  }
  return recipient.substr(kType.size());
}

int ComposeMail(const std::string& program, const MailMessage& message) {
  return RunProgramAndWait(program, {"--subject", message.subject, "--body", message.noteText, "--attach",
                                     message.attachmentPath, PlainMailAddress(message.recipient)});
}

}  // namespace sm
