#pragma once
// The window system going away while the window runs (the display server
// ends, or cuts the program's connection). Without this, Xlib prints its own
// message and ends the process; with it the loss reads as the toolkit
// failing while running, like any failed start: "Error: " and a description
// on standard error, exit status 1. The connection cannot be used again, so
// there is no way back into the loop: the process ends right there, without
// running into further window-system calls. Platforms whose window system
// reports such a loss as an ordinary error have nothing to install.

// Call before GLFW starts, so that a loss while it opens the display is
// reported too. The handler is the process's, not the connection's, and no
// library of ours sets another one.
void end_on_lost_display();

// Mesa's GLX code does not check for a connection that went away while the
// window and its OpenGL context are made: it reads the missing replies and
// dies of SIGSEGV, printing nothing. While a guard lives, a crash signal
// (SIGSEGV, SIGBUS) that comes with the display's connection hung up is
// reported as the lost display above; any other is left to take its course
// under the handler that was there before. One guard at a time; needs an
// initialised GLFW; does nothing when GLFW runs on another window system.
class LostDisplayCrashGuard {
 public:
  LostDisplayCrashGuard();
  ~LostDisplayCrashGuard();
  LostDisplayCrashGuard(const LostDisplayCrashGuard&) = delete;
  LostDisplayCrashGuard& operator=(const LostDisplayCrashGuard&) = delete;

 private:
  bool armed = false;
};
