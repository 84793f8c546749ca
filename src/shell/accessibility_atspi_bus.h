#pragma once
// The little of sd-bus the AT-SPI2 adapter needs, wrapped: owned buses and
// messages, replies and signals written by a function, arrays, the
// monotonic clock sd-bus counts in, and the eventfds that wake the bus
// thread.

#include <cstdint>
#include <ctime>
#include <memory>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace atspi {

struct BusDeleter {
  // Closing without flushing: a bus that takes nothing must not hold us.
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

struct MessageDeleter {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// Answers `call` with a reply that `fill` writes; an error from `fill` is
// returned and nothing is sent.
template <typename Fill>
inline int reply_with(sd_bus_message* call, const Fill& fill) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_return(call, &raw);
  if (r < 0) return r;
  const MessagePtr reply(raw);
  if ((r = fill(reply.get())) < 0) return r;
  return sd_bus_send(nullptr, reply.get(), nullptr);
}

// Sends a signal that `fill` writes; one that cannot be written is dropped.
template <typename Fill>
inline void send_signal(sd_bus* bus, const char* path, const char* interface, const char* member,
                        const Fill& fill) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_signal(bus, &raw, path, interface, member) < 0) return;
  const MessagePtr signal(raw);
  if (fill(signal.get()) >= 0) sd_bus_send(bus, signal.get(), nullptr);
}

// Appends an array of `contents` with one element for each of `items`.
template <typename Items, typename Append>
inline int append_array(sd_bus_message* message, const char* contents, const Items& items,
                        const Append& append) {
  int r = sd_bus_message_open_container(message, 'a', contents);
  if (r < 0) return r;
  for (const auto& item : items) {
    if ((r = append(message, item)) < 0) return r;
  }
  return sd_bus_message_close_container(message);
}

inline int append_string(sd_bus_message* message, const char* text) {
  return sd_bus_message_append(message, "s", text);
}

inline std::uint64_t monotonic_usec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000U +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

inline void signal_event(int event_fd) {
  const std::uint64_t one = 1;
  // An 8-byte eventfd write is never partial; it fails only when the counter
  // would overflow, and then the reader is woken anyway.
  [[maybe_unused]] const ssize_t written = ::write(event_fd, &one, sizeof one);
}

inline void drain_event(int event_fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(event_fd, &count, sizeof count);
}
}  // namespace atspi
