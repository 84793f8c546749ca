/*
 * Hands the text to GLFW once, without retrying.
 */
#include <GLFW/glfw3.h>

#include "shell/clipboard.h"

// Call from the main thread only, as GLFW requires.
void set_clipboard_text(GLFWwindow* window, const char* text) { glfwSetClipboardString(window, text); }
