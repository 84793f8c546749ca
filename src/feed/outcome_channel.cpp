#include "feed/outcome_channel.h"

#include <chrono>
#include <utility>

OutcomeChannel OutcomeChannel::make() {
  std::promise<FetchOutcome> promise;
  std::future<FetchOutcome> future = promise.get_future();
  return OutcomeChannel{OutcomeSender(std::move(promise)), OutcomeReceiver(std::move(future))};
}

void OutcomeSender::send(FetchOutcome outcome) { promise.set_value(std::move(outcome)); }

OutcomePoll OutcomeReceiver::try_receive() {
  // A future that was moved from, or whose value was taken, holds no state:
  // nothing more can come.
  if (!future.valid()) return OutcomePoll{PollStatus::closed, std::nullopt};
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return OutcomePoll{PollStatus::empty, std::nullopt};
  }
  try {
    return OutcomePoll{PollStatus::received, future.get()};
  } catch (const std::future_error&) {
    // broken_promise: the sender ended without sending. No other error can
    // come from a ready future that is read once.
    return OutcomePoll{PollStatus::closed, std::nullopt};
  }
}
