#include "shell/lost_display.h"

#include <string>

#include <unistd.h>

#include <X11/Xlib.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace {

// Xlib calls this with the connection already broken and ends the process
// itself if it returns; exit() would run destructors and atexit handlers
// (GLFW's, Mesa's) that talk to the dead server, so the process ends with
// _exit after one line written straight to the file descriptor.
int report_lost_display(Display* display) {
  std::string line = "Error: The connection to the X display";
  if (const char* name = DisplayString(display); name != nullptr && *name != '\0') {
    line += ' ';
    line += name;
  }
  line += " was lost\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::_exit(1);
}

}  // namespace

void end_on_lost_display() {
  if (glfwGetX11Display() != nullptr) XSetIOErrorHandler(report_lost_display);
}
