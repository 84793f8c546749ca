#pragma once
// One frame of the board in a GLFW window: scale, fonts, the application's
// update, painting, the swap and the clipboard. The shell's event loop and
// the plain render-every-frame loop of bench/ both run it, so they differ
// only in when they call it and in whether an unchanged picture is painted
// again.

#include <cstdint>
#include <optional>

struct GLFWwindow;
class FrameApp;
enum class Painter;
class ShellFrameContext;

// What the window shows, as the hash of the draw data last painted. A frame
// that comes out the same is neither painted nor swapped: under a software
// renderer the paint is most of a frame's cost, and frames asked for by a
// timer (a fetch awaited, a confirmation showing) mostly draw the same board.
class ShownPicture {
 public:
  // The window system lost or resized what is shown (exposed, resized, asked
  // to refresh): the next frame paints. (A frame with texture updates
  // always paints; run_frame sees to that.)
  void forget() { hash.reset(); }

  // Whether a frame hashing to `frame_hash` shows what is shown already.
  [[nodiscard]] bool shows(std::uint64_t frame_hash) const { return hash == frame_hash; }

  // The frame hashing to `frame_hash` is what the window shows now.
  void remember(std::uint64_t frame_hash) { hash = frame_hash; }

 private:
  std::optional<std::uint64_t> hash;
};

// The window's scale (core/frame_context.h) at the display's content scale
// `content_scale`, as GLFW reports it; 1 for a scale that is not positive.
[[nodiscard]] float scale_at(float content_scale);

// Measures the window's scale into `ctx`.
void measure_scale(GLFWwindow* window, ShellFrameContext& ctx);

// Runs one whole frame, painted with `painter`. Needs the window's context
// current and the ImGui back ends started. With `shown`, a frame that equals
// it is not painted; without, every frame is. After the first frame that
// `ctx` saw painted, the application hears that it is on screen.
void run_frame(GLFWwindow* window, Painter painter, FrameApp& app, ShellFrameContext& ctx,
               ShownPicture* shown = nullptr);
