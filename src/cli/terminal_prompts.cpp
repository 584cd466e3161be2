// terminal_prompts.cpp --- stderr messages and the terminal bad-sector question.
#include "cli/terminal_prompts.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace sm::cli {

// Every message goes to stderr. A yes/no question is answered No, and every other button set gets
// Ok, so the command never waits on a message.
MessageResult StderrMessagePresenter::Show(const MessageRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  return request.buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
}

BadSectorAnswer TerminalBadSectorPrompt::AskBadSector() {
  // The notice is printed on every call, and each call answers RetryAll.
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "Bad Sector Encountered: retrying every unreadable run sector by sector\n");
    return BadSectorAnswer::RetryAll;
  }
  while (true) {
    std::fprintf(stderr,
                 "\nEncountered Bad Sector(s) while reading disk.\n"
                 "[r] Retry  [s] Skip  [a] Retry All  [k] Skip All ? ");
    std::fflush(stderr);
    std::string line;
    // End of input or a read error on stdin answers Skip, so a closed stdin cannot loop forever.
    if (!std::getline(std::cin, line)) return BadSectorAnswer::Skip;
    // Enter alone means Retry. Only these single letters, in either case, are accepted; anything
    // else asks again.
    if (line == "r" || line == "R" || line.empty()) return BadSectorAnswer::Retry;
    if (line == "s" || line == "S") return BadSectorAnswer::Skip;
    if (line == "a" || line == "A") return BadSectorAnswer::RetryAll;
    if (line == "k" || line == "K") return BadSectorAnswer::SkipAll;
  }
}

}  // namespace sm::cli
