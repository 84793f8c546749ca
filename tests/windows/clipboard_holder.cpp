// Holds the Windows clipboard open for a moment, as clipboard histories and
// remote-desktop clients do, while Tessavo's window copies: it opens the
// clipboard, clicks the window titled Tessavo at a point in its client area
// (a copy button, with the pointer already there) and closes the clipboard
// HOLD_MS later. The click is sent, so it has reached the window when the
// hold is timed; the copy follows within a frame or two.
//   clipboard_holder X Y HOLD_MS
// Exits 0 when it held the clipboard for the whole time.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Wine's own clipboard manager may have it open for a moment too.
bool open_clipboard_soon() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (OpenClipboard(nullptr) != FALSE) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: clipboard_holder X Y HOLD_MS\n");
    return 2;
  }
  const LPARAM point = MAKELPARAM(std::atoi(argv[1]), std::atoi(argv[2]));
  const auto hold = std::chrono::milliseconds(std::atoi(argv[3]));
  HWND window = FindWindowW(nullptr, L"Tessavo");
  if (window == nullptr) {
    std::fprintf(stderr, "no window titled Tessavo\n");
    return 1;
  }
  if (!open_clipboard_soon()) {
    std::fprintf(stderr, "could not open the clipboard\n");
    return 1;
  }
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(window, WM_LBUTTONUP, 0, point);
  std::this_thread::sleep_for(hold);
  // Fails unless this thread still has the clipboard open.
  if (CloseClipboard() == FALSE) {
    std::fprintf(stderr, "the clipboard was no longer open\n");
    return 1;
  }
  return 0;
}
