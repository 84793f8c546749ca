#pragma once
// A one-shot channel that carries one FetchOutcome from a fetch thread to the
// main thread. Sending never blocks and the receive is a poll; the two ends
// share one small state object whose hand-over is an atomic release/acquire,
// so neither side ever waits for the other.

#include <atomic>
#include <memory>
#include <optional>

#include "core/rates.h"

namespace detail {
struct OutcomeSlot;
}

// What one poll of the receiving end found.
enum class PollStatus {
  empty,     // nothing yet; the sender is still at work
  received,  // the outcome, handed over now
  closed,    // the sender is gone without sending
};

struct OutcomePoll {
  PollStatus status = PollStatus::empty;
  std::optional<FetchOutcome> outcome;  // set exactly when status == received
};

class OutcomeSender {
 public:
  OutcomeSender(OutcomeSender&&) noexcept = default;
  OutcomeSender& operator=(OutcomeSender&&) noexcept;
  OutcomeSender(const OutcomeSender&) = delete;
  OutcomeSender& operator=(const OutcomeSender&) = delete;
  ~OutcomeSender();

  // Hands the outcome over. When the receiving end is already gone the outcome
  // is given back and dropped by the caller. Only the first send counts.
  std::optional<FetchOutcome> send(FetchOutcome outcome);

 private:
  friend struct OutcomeChannel;
  explicit OutcomeSender(std::shared_ptr<detail::OutcomeSlot> shared_slot);
  std::shared_ptr<detail::OutcomeSlot> slot;
};

class OutcomeReceiver {
 public:
  OutcomeReceiver(OutcomeReceiver&&) noexcept = default;
  OutcomeReceiver& operator=(OutcomeReceiver&&) noexcept;
  OutcomeReceiver(const OutcomeReceiver&) = delete;
  OutcomeReceiver& operator=(const OutcomeReceiver&) = delete;
  ~OutcomeReceiver();

  // Never blocks.
  [[nodiscard]] OutcomePoll try_receive();

 private:
  friend struct OutcomeChannel;
  explicit OutcomeReceiver(std::shared_ptr<detail::OutcomeSlot> shared_slot);
  std::shared_ptr<detail::OutcomeSlot> slot;
};

struct OutcomeChannel {
  OutcomeSender sender;
  OutcomeReceiver receiver;
  [[nodiscard]] static OutcomeChannel make();
};
