// terminal_prompts.h --- the command line's answers to the engine's messages and bad-sector questions.
#pragma once

#include "disk/sector_reader.h"
#include "platform/message_box.h"

namespace sm::cli {

// Messages go to stderr as "caption: text"; yes/no questions are answered No (the command line never stops
// to ask, except for bad sectors when asked to).
class StderrMessagePresenter : public MessagePresenter {
 public:
  MessageResult Show(const MessageRequest& request) override;
};

// Asks "Bad Sector Encountered" on the terminal; without a terminal on stdin it answers Retry All so that an
// unattended run recovers what it can without stopping.
class TerminalBadSectorPrompt : public BadSectorPrompt {
 public:
  BadSectorAnswer AskBadSector() override;
};

}  // namespace sm::cli
