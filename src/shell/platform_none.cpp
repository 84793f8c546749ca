// The shell's platform pieces for any other system, until it has a file of
// its own: standard C++ and GLFW only (platform.h).

#include <csignal>
#include <cstdio>

#include <GLFW/glfw3.h>

#include "shell/native_window.h"
#include "shell/platform.h"

// --- fatal error -------------------------------------------------------------
// Desktops started from a terminal or a launcher that logs standard error:
// the line written there is the whole report.
void report_fatal_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// --- controller libraries ----------------------------------------------------
// GLFW's controller support here is its own code: no library to keep.
void keep_controller_library() {}

// --- key presses -------------------------------------------------------------
void keep_every_key_press() {}

// --- heap trim ---------------------------------------------------------------
// C libraries without a trim call return memory on their own terms.
void give_back_free_heap() {}

// --- lost display ------------------------------------------------------------
// A window system that reports a lost connection as an ordinary error
// through GLFW, or none at all: nothing to install.
LostDisplayCrashGuard::LostDisplayCrashGuard() = default;
LostDisplayCrashGuard::~LostDisplayCrashGuard() = default;

// --- mapped file -------------------------------------------------------------
// Platforms without a mapping of their own here: the file is read whole.
std::optional<FontBytes> map_whole_file(const std::string& path) { return read_whole_file(path); }

// --- native handle -----------------------------------------------------------
// None: no accessibility bridge here needs one.
void* NativeWindow::platform_handle() const { return nullptr; }

// --- clipboard ---------------------------------------------------------------
void set_clipboard_text(GLFWwindow* window, const char* text) { glfwSetClipboardString(window, text); }

// --- running mark ------------------------------------------------------------
RunningMark::RunningMark() = default;

RunningMark::~RunningMark() = default;

// --- broken pipe -------------------------------------------------------------
// Where the system has the signal, a write on a closed connection then fails
// as an error value instead of ending the process.
void ignore_broken_pipe() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}
