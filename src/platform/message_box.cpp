// message_box.cpp --- the process-wide message presenter.
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace sm {
namespace {

class StderrPresenter : public MessagePresenter {
 public:
  MessageResult Show(const MessageRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    // Declining every yes/no question keeps a run without an installed presenter from agreeing to
    // anything unasked.
    return request.buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
  }
};

StderrPresenter defaultPresenter;
// The pointer is atomic so a presenter can be installed on one thread while another shows a
// message; it is not owned, so an installed presenter must outlive its use.
std::atomic<MessagePresenter*> currentPresenter{nullptr};

}  // namespace

void SetMessagePresenter(MessagePresenter* presenter) { currentPresenter.store(presenter); }

MessageResult ShowMessage(const MessageRequest& request) {
  MessagePresenter* presenter = currentPresenter.load();
  return (presenter ? presenter : &defaultPresenter)->Show(request);
}

}  // namespace sm
