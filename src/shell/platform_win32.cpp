// The shell's platform pieces on Windows: Win32 and the C runtime (platform.h).

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <windows.h>

#include "shell/native_window.h"
#include "shell/platform.h"
#include "shell/utf16_win32.h"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

// --- fatal error -------------------------------------------------------------
// The line goes to standard error as written, a line feed and no carriage
// return (the C runtime's text mode would add one), and then into a modal
// message box owned by no window: the program's own window is gone or never
// existed by now.
void report_fatal_error(const std::string& line) {
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);

  MessageBoxW(nullptr, to_wide(line).c_str(), L"Tessavo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// --- controller libraries ----------------------------------------------------
// The names GLFW tries, in its order; it keeps the first that loads. Asking
// by name loads nothing that is not loaded already.
void keep_controller_library() {
  for (const wchar_t* name :
       {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", L"xinput1_2.dll", L"xinput1_1.dll"}) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module) != FALSE) return;
  }
}

// --- key presses -------------------------------------------------------------
// GLFW's Windows code drops no key press for its time: nothing to do.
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
// Windows: a read-only view of the whole file through a file mapping, closed
// when the last copy of the bytes goes. The file is opened with delete
// sharing, so that the mapping does not stand in the way of a font update.
namespace {

struct View {
  const void* address;
  explicit View(const void* start) : address(start) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() { UnmapViewOfFile(address); }
};

}  // namespace

std::optional<FontBytes> map_whole_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FontBytes> bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
    bytes = FontBytes{};  // an empty file cannot be mapped
  } else if (size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) <= SIZE_MAX) {
    if (HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      const auto length = static_cast<std::size_t>(size.QuadPart);
      if (const void* address = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        auto view = std::make_shared<const View>(address);
        // Unlocking pages that were never locked takes them out of the
        // working set; they stay in the file cache for the next read.
        bytes = FontBytes(view, std::span(static_cast<const unsigned char*>(address), length),
                          [address, length] { VirtualUnlock(const_cast<void*>(address), length); });
      }
      // The view keeps the mapping alive.
      CloseHandle(mapping);
    }
  }
  CloseHandle(file);
  return bytes;
}

// --- native handle -----------------------------------------------------------
// The window's HWND, which MSAA answers WM_GETOBJECT on.
void* NativeWindow::platform_handle() const {
  return window != nullptr ? glfwGetWin32Window(window) : nullptr;
}

// --- clipboard ---------------------------------------------------------------
// GLFW's Windows clipboard call opens the clipboard once and drops the text
// when another program has it open at that moment. This one tries again
// every 10 ms for about 100 ms, which outlasts the brief holds of clipboard
// histories and remote-desktop clients, and then writes what GLFW would: the
// text as CF_UNICODETEXT, owned by the program's window.
namespace {

constexpr auto open_retry_interval = std::chrono::milliseconds(10);
constexpr auto open_patience = std::chrono::milliseconds(100);

bool open_clipboard(HWND owner) {
  const auto give_up = std::chrono::steady_clock::now() + open_patience;
  while (OpenClipboard(owner) == FALSE) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(open_retry_interval);
  }
  return true;
}

// The text as NUL-terminated UTF-16 in movable global memory, the form the
// clipboard takes over; null when it cannot be made.
HGLOBAL utf16_copy(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length == 0) return nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(wchar_t) * static_cast<SIZE_T>(length));
  if (memory == nullptr) return nullptr;
  auto* wide = static_cast<wchar_t*>(GlobalLock(memory));
  if (wide == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, length);
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

void set_clipboard_text(GLFWwindow* window, const char* text) {
  HGLOBAL memory = utf16_copy(text);
  if (memory == nullptr) return;
  if (!open_clipboard(glfwGetWin32Window(window))) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // Once set, the memory is the clipboard's.
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
}

// --- running mark ------------------------------------------------------------
// The mark is a named mutex in the session's namespace: the installer only
// asks whether it exists, so it is never waited on. Without it (the system
// refused) the program runs all the same; only the installer's check is lost.
RunningMark::RunningMark() : handle(CreateMutexW(nullptr, FALSE, L"" TESSAVO_RUNNING_MUTEX)) {}

RunningMark::~RunningMark() {
  if (handle != nullptr) CloseHandle(handle);
}

// --- broken pipe -------------------------------------------------------------
// Windows raises no signal for a write on a closed connection: the write
// fails as an error value already.
void ignore_broken_pipe() {}
