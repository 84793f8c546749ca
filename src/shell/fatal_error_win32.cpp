// The line goes to standard error as written, a line feed and no carriage
// return (the C runtime's text mode would add one), and then into a modal
// message box owned by no window: the program's own window is gone or never
// existed by now.

#include "shell/fatal_error.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

void report_fatal_error(const std::string& line) {
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);

  const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), length);
  MessageBoxW(nullptr, text.c_str(), L"Tessavo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
