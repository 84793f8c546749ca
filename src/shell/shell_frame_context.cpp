/*
 * Keeps the earliest repaint deadline requested.
 */
#include "shell/shell_frame_context.h"

#include <algorithm>

void ShellFrameContext::request_repaint_after(std::chrono::nanoseconds delay) {
  // A negative delay counts as zero: due now.
  const auto due = Clock::now() + std::max(delay, std::chrono::nanoseconds::zero());
  if (!deadline || due < *deadline) deadline = due;
}
