// A modal message box owned by no window: the program's own window is gone
// or never existed when this is shown.

#include "shell/error_box.h"

#include <windows.h>

void show_error_box(const std::string& line) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), length);
  MessageBoxW(nullptr, text.c_str(), L"Tessavo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
