#pragma once
// The one-shot channel that carries one FetchOutcome from a fetch thread to
// the main thread: a std::promise on the sending side, its std::future on the
// receiving side. Sending never blocks and the receive is a zero-wait poll.
// A sender that goes away without sending breaks the promise, which the
// receiver reads as `closed`; an outcome sent to a receiver that is gone is
// dropped with the shared state.

#include <future>
#include <optional>

#include "core/rates.h"

// What one poll of the receiving end found.
enum class PollStatus {
  empty,     // nothing yet; the sender is still at work
  received,  // the outcome, handed over now
  closed,    // the sender is gone without sending, or the outcome was taken
};

struct OutcomePoll {
  PollStatus status = PollStatus::empty;
  std::optional<FetchOutcome> outcome;  // set exactly when status == received
};

class OutcomeSender {
 public:
  // Hands the outcome over; call it once. Never blocks, whether or not the
  // receiving end is still there.
  void send(FetchOutcome outcome);

 private:
  friend struct OutcomeChannel;
  explicit OutcomeSender(std::promise<FetchOutcome> sending_end) : promise(std::move(sending_end)) {}
  std::promise<FetchOutcome> promise;
};

class OutcomeReceiver {
 public:
  // Never blocks. After `received` every later poll reads `closed`.
  [[nodiscard]] OutcomePoll try_receive();

 private:
  friend struct OutcomeChannel;
  explicit OutcomeReceiver(std::future<FetchOutcome> receiving_end) : future(std::move(receiving_end)) {}
  std::future<FetchOutcome> future;
};

struct OutcomeChannel {
  OutcomeSender sender;
  OutcomeReceiver receiver;
  [[nodiscard]] static OutcomeChannel make();
};
