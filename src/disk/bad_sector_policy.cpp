// bad_sector_policy.cpp --- asking about bad sectors and remembering the answer.
#include "disk/bad_sector_policy.h"

namespace sm {
namespace {

bool IsAllAnswer(BadSectorAnswer a) { return a == BadSectorAnswer::RetryAll || a == BadSectorAnswer::SkipAll; }
bool IsRetryAnswer(BadSectorAnswer a) { return a == BadSectorAnswer::Retry || a == BadSectorAnswer::RetryAll; }

}  // namespace

bool BadSectorPolicy::DecideRetry() {
  if (!IsAllAnswer(Current())) {
    std::lock_guard<std::mutex> lock(question_);
    // Another reader may have stored an "All" answer while this one waited for the question.
    if (!IsAllAnswer(Current())) {
      BadSectorPrompt* prompt = prompt_.load();
      Store(prompt ? prompt->AskBadSector() : BadSectorAnswer::Retry);
    }
  }
  return IsRetryAnswer(Current());
}

}  // namespace sm
