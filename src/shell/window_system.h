#pragma once
// Which of the window systems GLFW was built with it starts on, chosen
// before glfwInit, and what a lost connection to it looks like where GLFW
// turns that loss into a request to close. On Linux: Wayland where a
// compositor is offered (WAYLAND_DISPLAY) and it can give a usable window,
// X11 otherwise; elsewhere GLFW's only one.

#include <optional>
#include <string>

// Sets GLFW's platform hint. Returns why no window system fits (a compositor
// without a seat, say, and no X display to fall back on); none when one does.
std::optional<std::string> choose_window_system();

// For when the window is to close: where the close came from a lost
// connection to the window system, writes "Error: " and its description on
// standard error and ends the process with status 1, as a lost X display
// does (platform.h). Otherwise returns.
void end_if_window_system_lost();
