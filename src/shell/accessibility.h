#pragma once
// The seam between the frame loop and the platform's accessibility service
// (AT-SPI2 on Linux, MSAA and UI Automation on Windows, nothing elsewhere).
// The UI thread publishes the newest picture after each frame and takes the
// screen reader's requests before the next; the adapter serves reads from the
// latest picture on a thread of its own and wakes the loop when a request
// arrives. Starting it never blocks or fails the program: without a bus or
// thread it is a bridge that does nothing.
//
// The picture is published after every frame whether or not a reader
// listens, so that one who arrives finds it current at once (a first read
// before any picture would find an empty window). The controls describe
// themselves while they draw, an unchanged picture costs one comparison, and
// an idle program runs no frames, so there is nothing to save by asking.

#include <functional>
#include <memory>
#include <vector>

#include "core/accessible_board.h"

class AccessibilityBridge {
 public:
  virtual ~AccessibilityBridge() = default;
  // UI thread, after each frame: the newest picture. Cheap when nothing
  // changed; the adapter announces the differences to the last one.
  virtual void publish(const AccessibleBoard& board) = 0;
  // UI thread, before each frame: the requests received since the last call.
  [[nodiscard]] virtual std::vector<AccessibleRequest> take_requests() = 0;
};

// `native_window` is the platform's window handle (an HWND on Windows; null
// where the bridge needs none, as AT-SPI's on Linux); `wake` may be called
// from any thread and makes the loop run a frame.
[[nodiscard]] std::unique_ptr<AccessibilityBridge> start_accessibility(void* native_window,
                                                                       std::function<void()> wake);
