// A window system that reports a lost connection as an ordinary error
// through GLFW, or none at all: nothing to install.

#include "shell/lost_display.h"

void end_on_lost_display() {}

LostDisplayCrashGuard::LostDisplayCrashGuard() = default;
LostDisplayCrashGuard::~LostDisplayCrashGuard() = default;
