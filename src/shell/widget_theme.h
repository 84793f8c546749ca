#pragma once
// The toolkit's widget colours for the desktop's appearance. ImGui's own
// light and dark styles are the base; their see-through fills are made
// opaque as they look over the window colour they were made for, because the
// board lays widgets over its own light card, and a fill whose caption or
// text still falls short of a 4.5:1 contrast is shaded until it does. While
// the desktop asks for high contrast its system colours replace them and
// every frame is outlined. The board's own palette is not touched here.

#include <optional>

#include "core/palette.h"
#include "shell/desktop_theme.h"

// Sets the current ImGui context's style colours and frame outline.
void apply_widget_theme(Appearance appearance, const std::optional<SystemColors>& contrast);
