// GLFW's Windows clipboard call opens the clipboard once and drops the text
// when another program has it open at that moment. This one tries again
// every 10 ms for about 100 ms, which outlasts the brief holds of clipboard
// histories and remote-desktop clients, and then writes what GLFW would: the
// text as CF_UNICODETEXT, owned by the program's window.

#include "shell/clipboard.h"

#include <windows.h>

#include <chrono>
#include <thread>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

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
