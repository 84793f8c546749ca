// The shell's platform pieces on Linux: glibc, POSIX and X11 (platform.h).

#include <X11/Xlib.h>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <poll.h>
#include <span>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/library_symbols.h"
#include "shell/native_window.h"
#include "shell/platform.h"
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
// XESetWireToEvent, Xlib's hook for extensions, is declared only here; the
// header's min and max macros would hide std::min and std::max.
#include <X11/Xlibint.h>
#undef min
#undef max

// --- fatal error -------------------------------------------------------------
// Desktops started from a terminal or a launcher that logs standard error:
// the line written there is the whole report.
void report_fatal_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// --- controller libraries ----------------------------------------------------
// GLFW's controller support here is its own code: no library to keep.
void keep_controller_library() {}

// --- Xlib --------------------------------------------------------------------
// The two Xlib calls made here come from the libX11 that GLFW's X11 back end
// uses, not from a link of our own: linked, libX11 and the four libraries it
// brings were mapped before `main` on Wayland too, and sat in the global
// scope that every symbol lookup of GLX's driver load passes.
namespace {

struct Xlib {
  decltype(&::XESetWireToEvent) set_wire_to_event = nullptr;
  decltype(&::XSetIOErrorHandler) set_io_error_handler = nullptr;
};

// Opened by the name GLFW opens it by, so that both get the one library
// (whichever opens second pays nothing), and kept, so that it stays for the
// hooks set through it after GLFW lets its own handle go. None when it
// cannot be loaded, as GLFW then has no X11 either.
const Xlib* load_xlib() {
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static Xlib loaded;
  if (look_up(library, "XESetWireToEvent", loaded.set_wire_to_event) &&
      look_up(library, "XSetIOErrorHandler", loaded.set_io_error_handler)) {
    return &loaded;
  }
  dlclose(library);
  return nullptr;
}

const Xlib* xlib() {
  static const Xlib* const calls = load_xlib();
  return calls;
}

}  // namespace

// --- key presses -------------------------------------------------------------
// Xlib turns each event read from the server into an XEvent through a
// converter per event type; the one for KeyPress is wrapped, so that the
// press reaches GLFW with a time after the last press of its key. Copies an
// input method sends back come through its own protocol (or as sent
// events), not through this converter, and keep the time GLFW compares.
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
// Xlib calls the converter with the display locked, on whichever thread
// reads, and gives it no user pointer: its state lives here.
WireToEvent server_key_press = nullptr;
std::array<Time, 256> last_press_time{};  // by keycode, which is 8 bits

Bool convert_key_press(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = server_key_press(display, event, wire);
  if (keep == False || event->type != KeyPress || event->xkey.send_event != False) return keep;
  Time& last = last_press_time[event->xkey.keycode & 0xffU];
  // GLFW keeps a press only when it is later than the key's last one, within
  // half the 32-bit millisecond clock's range; the first press of a key
  // (none before it) always.
  const Time since = event->xkey.time - last;
  if (last != 0 && (since == 0 || since >= (Time{1} << 31))) event->xkey.time = last + 1;
  last = event->xkey.time;
  return keep;
}

}  // namespace

void keep_every_key_press() {
  if (glfwGetPlatform() != GLFW_PLATFORM_X11) return;  // Wayland's keys come whole
  const Xlib* const x11 = xlib();
  Display* const display = glfwGetX11Display();
  if (x11 == nullptr || display == nullptr) return;
  // Each GLFW session opens a display of its own, whose converter is Xlib's.
  const WireToEvent previous = x11->set_wire_to_event(display, KeyPress, convert_key_press);
  if (previous != convert_key_press) server_key_press = previous;
  last_press_time.fill(0);
}

// --- heap trim ---------------------------------------------------------------
// glibc: malloc_trim releases the free top and whole free pages of every arena.
void give_back_free_heap() { malloc_trim(0); }

// --- lost display ------------------------------------------------------------
namespace {

std::string lost_display_line(Display* display) {
  std::string line = "Error: The connection to the X display";
  if (const char* name = DisplayString(display); name != nullptr && *name != '\0') {
    line += ' ';
    line += name;
  }
  line += " was lost\n";
  return line;
}

// write() and _exit() only: this also runs inside a signal handler.
[[noreturn]] void write_and_end(const char* line, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(STDERR_FILENO, line + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::_exit(1);
}

// Xlib calls this with the connection already broken and ends the process
// itself if it returns; exit() would run destructors and atexit handlers
// (GLFW's, Mesa's) that talk to the dead server, so the process ends with
// _exit after one line written straight to the file descriptor.
int report_lost_display(Display* display) {
  const std::string line = lost_display_line(display);
  write_and_end(line.data(), line.size());
}

// What the crash handler reads, set before it is installed: a signal
// handler may use no allocation and no lock, so the line is made up front.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS};
std::array<char, 512> crash_line{};
std::size_t crash_line_size = 0;
int connection_fd = -1;
struct sigaction crash_previous[std::size(crash_signals)];

// The server's end of the socket is closed: it ended, or dropped us.
bool connection_hung_up() {
  pollfd connection{connection_fd, POLLIN, 0};
#ifdef POLLRDHUP
  connection.events |= POLLRDHUP;  // a TCP peer's close shows only as this
  constexpr short hung_up = POLLHUP | POLLERR | POLLRDHUP;
#else
  constexpr short hung_up = POLLHUP | POLLERR;
#endif
  return ::poll(&connection, 1, 0) == 1 && (connection.revents & hung_up) != 0;
}

void restore_crash_handlers() {
  for (std::size_t i = 0; i < std::size(crash_signals); ++i) {
    sigaction(crash_signals[i], &crash_previous[i], nullptr);
  }
}

void on_crash(int signal, siginfo_t* info, void* /*context*/) {
  if (connection_hung_up()) write_and_end(crash_line.data(), crash_line_size);
  // Not the display's doing: back to what was there, and the faulting
  // instruction faults again under it once this returns; a signal that was
  // sent, not caused, is sent again.
  restore_crash_handlers();
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void end_on_lost_display() {
  if (const Xlib* const x11 = xlib()) x11->set_io_error_handler(report_lost_display);
}

LostDisplayCrashGuard::LostDisplayCrashGuard() {
  if (glfwGetPlatform() != GLFW_PLATFORM_X11) return;
  Display* const display = glfwGetX11Display();
  if (display == nullptr) return;
  const std::string line = lost_display_line(display);
  crash_line_size = std::min(line.size(), crash_line.size());
  std::memcpy(crash_line.data(), line.data(), crash_line_size);
  connection_fd = ConnectionNumber(display);

  struct sigaction action {};
  action.sa_sigaction = on_crash;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(crash_signals); ++i) {
    sigaction(crash_signals[i], &action, &crash_previous[i]);
  }
  armed = true;
}

LostDisplayCrashGuard::~LostDisplayCrashGuard() {
  if (armed) restore_crash_handlers();
}

// --- mapped file -------------------------------------------------------------
// POSIX: mmap of the whole file, unmapped when the last copy of the bytes goes.
namespace {

struct Mapping {
  void* address;
  std::size_t length;
  Mapping(void* start, std::size_t size) : address(start), length(size) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { munmap(address, length); }
};

}  // namespace

std::optional<FontBytes> map_whole_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<FontBytes> bytes;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto length = static_cast<std::size_t>(status.st_size);
    if (length == 0) {
      bytes = FontBytes{};
    } else if (void* address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0); address != MAP_FAILED) {
      auto mapping = std::make_shared<const Mapping>(address, length);
      // A private, unwritten file mapping: dropping its pages loses nothing.
      bytes = FontBytes(mapping, std::span(static_cast<const unsigned char*>(address), length),
                        [address, length] { madvise(address, length, MADV_DONTNEED); });
    }
  }
  // The mapping outlives the descriptor.
  close(fd);
  return bytes;
}

// --- native handle -----------------------------------------------------------
// None: the accessibility bridge here finds the window through the
// application it serves.
void* NativeWindow::platform_handle() const { return nullptr; }

// --- clipboard ---------------------------------------------------------------
void set_clipboard_text(GLFWwindow* window, const char* text) { glfwSetClipboardString(window, text); }

// --- running mark ------------------------------------------------------------
RunningMark::RunningMark() = default;

RunningMark::~RunningMark() = default;

// --- broken pipe -------------------------------------------------------------
void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }
