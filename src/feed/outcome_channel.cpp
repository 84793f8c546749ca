// The one-shot outcome channel. Each side writes only its own atomic: the
// sender moves the slot from pending to sent (after storing the outcome) or to
// closed (when it goes away without sending); the receiver only raises
// receiver_gone. The outcome itself is written before the release store of
// `sent` and read only after an acquire load has seen it, so it needs no lock.

#include "feed/outcome_channel.h"

#include <cstdint>
#include <utility>

namespace detail {

enum class SlotState : std::uint8_t { pending, sent, closed };

struct OutcomeSlot {
  std::atomic<SlotState> state{SlotState::pending};
  std::atomic<bool> receiver_gone{false};
  std::optional<FetchOutcome> outcome;
};

}  // namespace detail

namespace {

// A sender that goes away without sending lets the receiver see it.
void close_sender(const std::shared_ptr<detail::OutcomeSlot>& slot) {
  if (!slot) return;
  if (slot->state.load(std::memory_order_relaxed) == detail::SlotState::pending) {
    slot->state.store(detail::SlotState::closed, std::memory_order_release);
  }
}

void close_receiver(const std::shared_ptr<detail::OutcomeSlot>& slot) {
  if (slot) slot->receiver_gone.store(true, std::memory_order_release);
}

}  // namespace

OutcomeChannel OutcomeChannel::make() {
  auto slot = std::make_shared<detail::OutcomeSlot>();
  return OutcomeChannel{OutcomeSender(slot), OutcomeReceiver(slot)};
}

OutcomeSender::OutcomeSender(std::shared_ptr<detail::OutcomeSlot> shared_slot)
    : slot(std::move(shared_slot)) {}

OutcomeSender& OutcomeSender::operator=(OutcomeSender&& other) noexcept {
  if (this != &other) {
    close_sender(slot);
    slot = std::move(other.slot);
  }
  return *this;
}

OutcomeSender::~OutcomeSender() { close_sender(slot); }

std::optional<FetchOutcome> OutcomeSender::send(FetchOutcome outcome) {
  // Only this side writes `state`, so a relaxed read of it is enough here.
  if (!slot || slot->state.load(std::memory_order_relaxed) != detail::SlotState::pending) return outcome;
  if (slot->receiver_gone.load(std::memory_order_acquire)) return outcome;
  // The receiver may still go away after the check above; the outcome then
  // stays in the slot and is dropped with it, which is just as silent.
  slot->outcome.emplace(std::move(outcome));
  slot->state.store(detail::SlotState::sent, std::memory_order_release);
  return std::nullopt;
}

OutcomeReceiver::OutcomeReceiver(std::shared_ptr<detail::OutcomeSlot> shared_slot)
    : slot(std::move(shared_slot)) {}

OutcomeReceiver& OutcomeReceiver::operator=(OutcomeReceiver&& other) noexcept {
  if (this != &other) {
    close_receiver(slot);
    slot = std::move(other.slot);
  }
  return *this;
}

OutcomeReceiver::~OutcomeReceiver() { close_receiver(slot); }

OutcomePoll OutcomeReceiver::try_receive() {
  // A receiver that has taken its outcome (or was moved from) holds no slot:
  // nothing more can come.
  if (!slot) return OutcomePoll{PollStatus::closed, std::nullopt};
  switch (slot->state.load(std::memory_order_acquire)) {
    case detail::SlotState::pending:
      return OutcomePoll{PollStatus::empty, std::nullopt};
    case detail::SlotState::sent: {
      OutcomePoll poll{PollStatus::received, std::move(slot->outcome)};
      slot.reset();  // the sender never touches the slot again after `sent`
      return poll;
    }
    case detail::SlotState::closed:
      break;
  }
  return OutcomePoll{PollStatus::closed, std::nullopt};
}
