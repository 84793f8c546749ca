#pragma once
// The window system going away while the window runs (the display server
// ends, or cuts the program's connection). Without this, Xlib prints its own
// message and ends the process; with it the loss reads as the toolkit
// failing while running, like any failed start: "Error: " and a description
// on standard error, exit status 1. The connection cannot be used again, so
// there is no way back into the loop: the process ends right there, without
// running into further window-system calls. Platforms whose window system
// reports such a loss as an ordinary error have nothing to install.

// Needs an initialised GLFW; does nothing when GLFW runs on another window
// system.
void end_on_lost_display();
