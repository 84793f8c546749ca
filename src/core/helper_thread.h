#pragma once
// Starts a helper thread: one the program can do without, such as a watcher
// of a desktop setting or a worker that only gets ahead of the main thread.
// A system out of threads makes std::thread throw, and an exception escaping
// a constructor in the shell would end the process; here the refusal comes
// back as no thread, and the caller carries on without what the thread would
// have done. The fetch thread is not a helper: its refusal ends the program,
// which spawn_fetch reports.

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

// The running thread, or none when the system refused to create it (the body
// is then dropped without having run).
template <typename Body>
[[nodiscard]] std::optional<std::thread> start_helper_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}
