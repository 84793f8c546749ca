#pragma once
// The board driven by keyboard alone, on top of ImGui 1.86's own navigation:
// Tab and Shift+Tab walk the text fields and buttons in reading order and show
// the focus ring, and Ctrl+Tab opens no window list (there is one window).
// The controls make themselves Tab stops (board/board_layout.h); this is the
// part that belongs to the frame as a whole.

// Called once per frame after the toolkit's frame has begun and before the
// board is built.
void steer_keyboard_navigation();
