// Systems with one window system: GLFW's own choice, and its loss is an
// ordinary error.

#include "shell/window_system.h"

std::optional<std::string> choose_window_system() { return std::nullopt; }

void end_if_window_system_lost() {}
