#pragma once
// The window's own callbacks, installed before ImGui's GLFW back end, which
// chains to them after feeding each event to ImGui's input queue: every
// event asks for the few frames ImGui needs to settle after input, and a
// change of the display's scale makes the window take the size of its
// points at the new scale.

#include "shell/frame_pacing.h"

struct GLFWwindow;

// What the callbacks reach through the window's user pointer.
struct InputState {
  int frames_owed = frames_after_input;
  bool picture_lost = true;  // exposed, resized or asked to refresh since the last frame
  // The window's fixed size in points, kept at every scale; 0 when it is resizable.
  int width_points = 0;
  int height_points = 0;
};

// Points the window's user pointer at `input`, which must outlive the window's
// event processing, and installs the callbacks.
void install_input_callbacks(GLFWwindow* window, InputState& input);

// Sizes a fixed window to `input`'s points at `content_scale`, with the size
// limits in step (GLFW counts both in screen coordinates, which are pixels on
// X11 and Windows).
void fit_window_to_scale(GLFWwindow* window, const InputState& input, float content_scale);
