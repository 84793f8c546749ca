#pragma once
// One frame of the board in a GLFW window: scale, fonts, the application's
// update, painting, the swap and the clipboard. The shell's event loop and
// the plain render-every-frame loop of bench/ both run it, so they differ
// only in when they call it.

struct GLFWwindow;
class FrameApp;
class ShellFrameContext;

// Reads the window's toolkit scale and pixel density into `ctx`.
void measure_scale(GLFWwindow* window, ShellFrameContext& ctx);

// Runs one whole frame. Needs the window's context current and the ImGui
// back ends started.
void run_frame(GLFWwindow* window, FrameApp& app, ShellFrameContext& ctx);
