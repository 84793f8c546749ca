#pragma once
// The window's input callbacks. Mouse, scroll, focus and cursor events go to
// ImGui's GLFW back end at once; keyboard events wait in the KeyboardQueue
// until a frame can take them. Every event asks for the few frames ImGui
// needs to settle after input.

#include "shell/frame_pacing.h"
#include "shell/keyboard_queue.h"

struct GLFWwindow;

// What the callbacks reach through the window's user pointer.
struct InputState {
  KeyboardQueue keyboard;
  int frames_owed = frames_after_input;
  bool picture_lost = true;  // exposed, resized or asked to refresh since the last frame
};

// Points the window's user pointer at `input`, which must outlive the window's
// event processing, and installs the callbacks.
void install_input_callbacks(GLFWwindow* window, InputState& input);

// Hands the next batch of held-back keyboard events to the ImGui back end.
// True when there was one.
bool forward_keyboard(GLFWwindow* window, KeyboardQueue& keyboard);
