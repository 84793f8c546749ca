// No platform handle: the accessibility bridge here finds the window through
// the application it serves.

#include "shell/native_window.h"

void* NativeWindow::platform_handle() const { return nullptr; }
