#pragma once
// A FrameContext for tests: records repaint and clipboard requests and lets
// the test set the monotonic clock.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_context.h"

class FakeFrameContext final : public FrameContext {
 public:
  void request_repaint_after(std::chrono::nanoseconds delay) override { repaint_requests.push_back(delay); }
  void copy_to_clipboard(std::string text) override { clipboard_requests.push_back(std::move(text)); }
  [[nodiscard]] std::chrono::steady_clock::time_point now() const override { return clock; }
  [[nodiscard]] float scale() const override { return test_scale; }
  [[nodiscard]] const Palette& palette() const override { return test_palette; }

  // The earliest repaint asked for since the last clear, if any.
  [[nodiscard]] std::optional<std::chrono::nanoseconds> earliest_repaint() const {
    std::optional<std::chrono::nanoseconds> earliest;
    for (auto d : repaint_requests) {
      if (!earliest || d < *earliest) earliest = d;
    }
    return earliest;
  }

  void clear_requests() {
    repaint_requests.clear();
    clipboard_requests.clear();
  }

  std::vector<std::chrono::nanoseconds> repaint_requests;
  std::vector<std::string> clipboard_requests;
  std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
  float test_scale = 1.0f;
  Palette test_palette = board_palette;
};
