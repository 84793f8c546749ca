#pragma once
// The client area's IAccessible for MSAA clients.

#include <windows.h>

#include <memory>
#include <oleacc.h>

#include "shell/accessibility_msaa_state_win32.h"

namespace msaa {

// A new object for `client_window` reading `state`, with one reference for
// the caller; null when it cannot be made.
[[nodiscard]] IAccessible* new_board_accessible(HWND client_window, std::shared_ptr<BoardState> state);

}  // namespace msaa
