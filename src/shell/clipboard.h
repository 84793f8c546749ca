#pragma once
// Puts text on the system clipboard for the window's program. On Windows
// another program may hold the clipboard open for a moment (a clipboard
// history, a remote desktop), so opening it is tried again for a short while
// before the text is given up; elsewhere the toolkit's own call does it.

struct GLFWwindow;

// `text` is UTF-8. Whether the system took it is not reported: nothing in
// the program would act on it.
void set_clipboard_text(GLFWwindow* window, const char* text);
