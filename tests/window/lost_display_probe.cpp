// lost_display_probe fault|raise: starts GLFW on $DISPLAY, arms the shell's
// crash guard, prints "armed", waits for a line on standard input (the test
// may take the display away meanwhile) and then crashes: by touching memory
// it may not (fault) or by sending itself SIGSEGV (raise). The guard must
// turn the crash into the lost-display line and status 1 only when the
// connection is gone; otherwise the process dies of the signal as it would
// without the guard.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>

#include "shell/glfw_session.h"
#include "shell/platform.h"

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "fault") != 0 && std::strcmp(argv[1], "raise") != 0)) {
    std::fputs("usage: lost_display_probe fault|raise\n", stderr);
    return 2;
  }
  // The session installs the lost-display handler when it picks X11.
  const GlfwSession glfw;
  if (!glfw.ok()) {
    std::fprintf(stderr, "no display: %s\n", glfw.failure("GLFW did not start").c_str());
    return 3;
  }
  // A page that may not be touched: a store to a null pointer the compiler
  // can see would become a trap instruction instead of a fault.
  void* const forbidden = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (forbidden == MAP_FAILED) return 4;

  const LostDisplayCrashGuard guard;
  std::puts("armed");
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 5;
  if (std::strcmp(argv[1], "fault") == 0) {
    *static_cast<volatile int*>(forbidden) = 1;
  } else {
    std::raise(SIGSEGV);
  }
  return 0;
}
