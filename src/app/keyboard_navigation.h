#pragma once
// The board driven by keyboard alone, on top of Dear ImGui's own navigation:
// Tab and Shift+Tab walk the text fields and buttons in reading order, Return
// and Space press the focused button, and Ctrl+Tab opens no window list
// (there is one window). This is the part that belongs to the frame as a
// whole; the controls keep their items in or out of the walk with item flags.

// Called once per frame after the toolkit's frame has begun and before the
// board is built.
void steer_keyboard_navigation();
