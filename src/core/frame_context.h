#pragma once
// What the window shell offers the application during one frame, and what it
// asks of the application. Plain C++ so that tests can drive frames without a
// window: a fake context records the requests and supplies the clock.

#include <chrono>
#include <string>
#include <vector>

#include "core/accessible_board.h"
#include "core/palette.h"

class FrameContext {
 public:
  virtual ~FrameContext() = default;

  // Ask for another frame no later than `delay` from now. The shell keeps the
  // earliest deadline requested; a frame already due for input satisfies it.
  virtual void request_repaint_after(std::chrono::nanoseconds delay) = 0;

  // Put `text` on the system clipboard when this frame ends.
  virtual void copy_to_clipboard(std::string text) = 0;

  // The monotonic clock; it does not follow changes of the wall clock.
  [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const = 0;

  // The scale: toolkit units per logical point, 1 on an ordinary screen and
  // 2 on a 2x screen where the window system counts in pixels. This is what
  // "scale" means throughout the program; the window system's own figures
  // (GLFW's content scale, the framebuffer's pixels per window unit) only
  // go into measuring it. (Where the framebuffer has more pixels than
  // toolkit units, as on a Retina screen, the toolkit rasterises text at
  // that density itself.)
  [[nodiscard]] virtual float scale() const = 0;

  // The colours to draw the board in this frame: its own, or the desktop's
  // while it asks for high contrast.
  [[nodiscard]] virtual const Palette& palette() const = 0;
};

// The application object as the shell sees it.
class FrameApp {
 public:
  virtual ~FrameApp() = default;

  // Runs before the toolkit's frame begins, when fonts may still be added
  // and the toolkit's sizes changed. Returns true when it changed either.
  virtual bool prepare_frame(FrameContext& ctx) = 0;

  // Builds this frame's interface; the toolkit's frame is open.
  virtual void update(FrameContext& ctx) = 0;

  // A screen reader's requests, taken between frames: the next update
  // performs them as the user's own input.
  virtual void receive_accessible_requests(std::vector<AccessibleRequest> requests) = 0;

  // The accessible picture the last update described. The shell adds the
  // window's place on the screen and its focus before publishing it.
  [[nodiscard]] virtual AccessibleBoard& accessible_picture() = 0;

  // Once, when the first frame is on screen: what would have slowed that
  // frame may go on from here.
  virtual void first_frame_shown() {}
};
