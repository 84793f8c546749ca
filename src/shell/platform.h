#pragma once
// What a port of the shell provides besides its window system (GLFW's): the
// small platform pieces below. Each platform defines all of them in one file,
// which the build picks: platform_linux.cpp, platform_win32.cpp, and
// platform_none.cpp for any other system until it has a file of its own. The
// same file defines the window's native handle (native_window.h).
// Platform jobs with threads of their own sit behind headers of their own
// (desktop_theme.h, accessibility.h, system_font.h).

#include <optional>
#include <string>

#include "core/font_candidates.h"

struct GLFWwindow;

// --- fatal error -------------------------------------------------------------
// Reports the failure that ends the program: one line on standard error, and
// on Windows also a message box, since a program started from the Start menu
// has no console to show that line.

// `line` is the whole text without the line feed, which is added.
void report_fatal_error(const std::string& line);

// --- heap trim ---------------------------------------------------------------
// Hands free heap memory back to the system. The font build frees tens of
// megabytes at once (FreeType's working memory, the atlas's CPU pixels), some
// of it in the arena of the thread that prepared the fonts, which the C
// library would otherwise keep resident for the rest of the run.

void give_back_free_heap();

// --- lost display ------------------------------------------------------------
// The window system going away while the window runs (the display server
// ends, or cuts the program's connection). Without this, Xlib prints its own
// message and ends the process; with it the loss reads as the toolkit
// failing while running, like any failed start: "Error: " and a description
// on standard error, exit status 1. The connection cannot be used again, so
// there is no way back into the loop: the process ends right there, without
// running into further window-system calls. Platforms whose window system
// reports such a loss as an ordinary error have nothing to install.

// X11 only: the window system's choice calls it once it has picked X11,
// before GLFW starts, so that a loss while GLFW opens the display is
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

// --- mapped file -------------------------------------------------------------
// Font files mapped into memory instead of copied: the bytes then cost page
// cache, shared with every other program using the font, rather than heap,
// and only the pages the font builder touches are ever read from disk.

// The whole file as read-only bytes, mapped where the platform maps files
// and read otherwise; none on any failure (a directory included). An empty
// file gives empty bytes.
[[nodiscard]] std::optional<FontBytes> map_whole_file(const std::string& path);

// --- clipboard ---------------------------------------------------------------
// Puts text on the system clipboard for the window's program. On Windows
// another program may hold the clipboard open for a moment (a clipboard
// history, a remote desktop), so opening it is tried again for a short while
// before the text is given up; elsewhere the toolkit's own call does it.

// `text` is UTF-8. Whether the system took it is not reported: nothing in
// the program would act on it.
void set_clipboard_text(GLFWwindow* window, const char* text);

// --- running mark ------------------------------------------------------------
// Tells the system that Tessavo runs, for as long as the mark lives. The
// Windows installer and uninstaller look for it (a named mutex, whose name
// the build hands to both) and refuse to replace or remove a program in use.
// Elsewhere nothing looks for it and it holds nothing.

class RunningMark {
 public:
  RunningMark();
  // Defined by each platform's file; on Windows it closes the mutex.
  ~RunningMark();  // NOLINT(performance-trivially-destructible)
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  void* handle = nullptr;  // the platform's object, when it has one
};

// --- controller libraries ----------------------------------------------------
// GLFW loads the system's game-controller library (xinput on Windows) when it
// starts and frees it when it ends, though the board reads no controller.
// Under Wine that library runs a reader thread of its own, which can still be
// inside the library's code when the last reference goes: the process then
// faults on its way out. Called once GLFW has started, this keeps the
// library loaded until the process ends. Elsewhere there is nothing to keep.

void keep_controller_library();

// --- key presses -------------------------------------------------------------
// GLFW on X11 takes a key press that carries the same server time as the
// last press of that key for a copy an input method sent back, and drops it.
// A burst of keys that reaches the display server within one millisecond (a
// tool's, or keys the server takes together after a busy moment) then loses
// each repeated key's second press: Ctrl+A then Ctrl+C loses the Ctrl of the
// copy, BackSpace twice deletes one character. Called once GLFW has
// started, this moves each press from the server to after the last press of
// its key, so that only an input method's copies still share a time.
// Elsewhere no press is dropped and there is nothing to do.

void keep_every_key_press();

// --- broken pipe -------------------------------------------------------------
// A write on a closed connection fails as an error value instead of ending
// the process. Call once, early.
void ignore_broken_pipe();
